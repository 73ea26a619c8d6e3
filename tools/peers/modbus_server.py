#!/usr/bin/python3
"""A Modbus TCP server of Debian's pymodbus, for the network check's tests.

    modbus_server.py ADDRESS [--no-identification]

Listens on ADDRESS (a loopback address) at a free port, prints "ready PORT"
and serves until its standard input closes. It answers Read Device
Identification with its own objects (vendor "pymodbus peer", product code
"PEER-1", revision "9.8"), or, with --no-identification, with exception 01
so that a client falls back to reading holding registers; holding register 0
holds 4660 (0x1234).
"""
import asyncio
import sys

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.device import ModbusDeviceIdentification
from pymodbus.pdu import ExceptionResponse
from pymodbus.server.async_io import ModbusTcpServer


def main():
    address = sys.argv[1]
    if not address.startswith("127."):
        sys.exit("modbus_server.py: loopback addresses only")
    no_identification = "--no-identification" in sys.argv[2:]
    block = ModbusSequentialDataBlock(0, [0x1234] + [0] * 15)
    store = ModbusSlaveContext(hr=block, zero_mode=True)
    context = ModbusServerContext(slaves=store, single=True)
    identity = ModbusDeviceIdentification(
        info_name={"VendorName": "pymodbus peer", "ProductCode": "PEER-1", "MajorMinorRevision": "9.8"}
    )

    def refuse_identification(response):
        if no_identification and response.function_code == 0x2B:
            refused = ExceptionResponse(0x2B, 0x01)
            refused.transaction_id = response.transaction_id
            refused.protocol_id = response.protocol_id
            refused.unit_id = response.unit_id
            return refused, False
        return response, False

    async def run():
        server = ModbusTcpServer(
            context, identity=identity, address=(address, 0), response_manipulator=refuse_identification
        )
        asyncio.get_running_loop().create_task(server.serve_forever())
        await server.serving
        print("ready", server.server.sockets[0].getsockname()[1], flush=True)
        await asyncio.get_running_loop().run_in_executor(None, sys.stdin.read)

    asyncio.run(run())


if __name__ == "__main__":
    main()
