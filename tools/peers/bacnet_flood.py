#!/usr/bin/python3
"""A BACnet/IP device that answers a Who-Is with a flood, for measuring the
network check's bounds by hand (memory, output, time):

    bacnet_flood.py ADDRESS OTHER_ADDRESS COUNT SECONDS [SENDERS]

Binds ADDRESS (a loopback address) at a free port and prints "ready PORT".
At the first Who-Is it stays silent itself and sends I-Ams to the asker from
SENDERS (default 8) sockets on OTHER_ADDRESS, each a device of its own, the
senders taking turns, as fast as it can: COUNT of them, or for SECONDS,
whichever ends first (COUNT 0: until SECONDS). Then it prints what it sent
and ends. It never sends anywhere but to the loopback asker.
"""
import socket
import sys
import time

WHO_IS = bytes.fromhex("810a0008 01001008".replace(" ", ""))


def i_am(instance):
    object_id = (8 << 22) | instance
    return bytes.fromhex("810a0015 0100 1000 c4") + object_id.to_bytes(4, "big") + bytes.fromhex("2201e0 9103 22ffff")


def main():
    address, other, count, seconds = sys.argv[1], sys.argv[2], int(sys.argv[3]), float(sys.argv[4])
    senders = int(sys.argv[5]) if len(sys.argv) > 5 else 8
    if not address.startswith("127.") or not other.startswith("127."):
        sys.exit("bacnet_flood.py: loopback addresses only")
    module = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    module.bind((address, 0))
    print("ready", module.getsockname()[1], flush=True)
    while True:
        data, asker = module.recvfrom(2048)
        if data == WHO_IS and asker[0].startswith("127."):
            break
    sockets = []
    for _ in range(senders):
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        s.bind((other, 0))
        s.setblocking(False)
        sockets.append(s)
    frames = [i_am(300000 + i) for i in range(senders)]
    end = time.monotonic() + seconds
    sent = 0
    while (count == 0 or sent < count) and (sent % 256 != 0 or time.monotonic() < end):
        i = sent % senders
        try:
            sockets[i].sendto(frames[i], asker)
        except BlockingIOError:
            pass
        sent += 1
    print("sent", sent, "in", round(seconds - max(0.0, end - time.monotonic()), 2), "s", flush=True)


if __name__ == "__main__":
    main()
