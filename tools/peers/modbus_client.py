#!/usr/bin/python3
"""Reads a Modbus TCP server with Debian's pymodbus client, for the tests of
the emulator's network side.

    modbus_client.py ADDRESS PORT

Prints one line per answer: "identification VENDOR|PRODUCT|REVISION" from
Read Device Identification (basic objects), "registers N N N" from Read
Holding Registers of three registers at address 0, and "write-refused CODE"
for the exception a Write Single Register gets.
"""
import sys

from pymodbus.client import ModbusTcpClient
from pymodbus.mei_message import ReadDeviceInformationRequest


def main():
    address, port = sys.argv[1], int(sys.argv[2])
    if not address.startswith("127."):
        sys.exit("modbus_client.py: loopback addresses only")
    client = ModbusTcpClient(address, port=port, timeout=5)
    if not client.connect():
        sys.exit("modbus_client.py: no connection")
    ident = client.execute(ReadDeviceInformationRequest(read_code=1, object_id=0, unit=0xFF))
    if ident.isError():
        sys.exit(f"modbus_client.py: identification refused: {ident}")
    info = ident.information
    print("identification " + "|".join(info[i].decode("latin-1") for i in (0, 1, 2)), flush=True)
    registers = client.read_holding_registers(0, 3, slave=0xFF)
    if registers.isError():
        sys.exit(f"modbus_client.py: registers refused: {registers}")
    print("registers " + " ".join(str(r) for r in registers.registers), flush=True)
    write = client.write_register(0, 1, slave=0xFF)
    print("write-refused", getattr(write, "exception_code", "none"), flush=True)
    client.close()


if __name__ == "__main__":
    main()
