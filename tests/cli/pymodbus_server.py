#!/usr/bin/python3
"""A Modbus TCP server written by others (pymodbus, Debian's python3-pymodbus 3.0) for the
command line's tests: unit 1 on 127.0.0.1 at the port given, holding register n holding
1000 + n for n = 0 ... 63. It prints "listening" once its socket accepts connections."""
import asyncio
import sys
import types

# pymodbus 3.0's server package imports pyserial and pyserial-asyncio for its serial servers
# even when only TCP is served, and Debian's package merely recommends them
# (python3-serial-asyncio): stand in for them when absent; nothing here opens a serial port.
for name, names in (("serial", ()), ("serial_asyncio", ("create_serial_connection",))):
    try:
        __import__(name)
    except ImportError:
        stand_in = types.ModuleType(name)
        for attribute in names:
            setattr(stand_in, attribute, None)
        sys.modules[name] = stand_in

from pymodbus.datastore import (
    ModbusSequentialDataBlock,
    ModbusServerContext,
    ModbusSlaveContext,
)
from pymodbus.server.async_io import ModbusTcpServer


async def main(port):
    block = ModbusSequentialDataBlock(0, [1000 + n for n in range(64)])
    # zero_mode: register n of a request is entry n of the block, as on the wire.
    slave = ModbusSlaveContext(hr=block, zero_mode=True)
    context = ModbusServerContext(slaves={1: slave}, single=False)
    server = ModbusTcpServer(context, address=("127.0.0.1", port), allow_reuse_address=True)
    task = asyncio.create_task(server.serve_forever())
    while server.server is None:
        await asyncio.sleep(0.01)
    print("listening", flush=True)
    await task


if __name__ == "__main__":
    asyncio.run(main(int(sys.argv[1])))
