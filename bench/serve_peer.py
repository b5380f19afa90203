#!/usr/bin/env python3
"""The small scale service a user might write instead of pondus-serve, for the benchmark's
side-by-side comparison: asyncio and pyserial, the board's Zantor frames read from the serial
port, the latest reading as JSON on GET /v1/weight and every reading as a Server-Sent Event on
GET /v1/stream. It does less than pondus-serve: no token, Host or Origin check, no stable wait,
no commands, no freshness, a smaller JSON.

usage: serve_peer.py SERIAL_PORT HTTP_PORT    (prints "listening" once it serves)
"""
import asyncio
import json
import sys

import serial


class Peer:
    def __init__(self):
        self.latest = None
        self.streams = set()
        self.pending = bytearray()

    def on_serial(self, port):
        self.pending += port.read(port.in_waiting or 1)
        while True:
            start = self.pending.find(b"\x02")
            if start < 0:
                self.pending.clear()
                return
            end = self.pending.find(b"\x03", start)
            if end < 0 or end + 1 >= len(self.pending):  # the check byte is still to come
                del self.pending[:start]
                return
            frame = bytes(self.pending[start + 1:end])
            del self.pending[:end + 2]
            fields = frame.split(b"\r")
            if len(fields) < 3 or not fields[0].startswith(b"0"):
                continue
            reading = {
                "weightText": fields[0][1:].decode("ascii", "replace").strip(),
                "tareText": fields[1][1:].decode("ascii", "replace").strip(),
                "stable": fields[2][1:2] == b"1",
            }
            self.latest = reading
            event = ("data: " + json.dumps(reading) + "\n\n").encode()
            for writer in list(self.streams):
                writer.write(event)

    async def serve_client(self, reader, writer):
        try:
            while True:
                head = await reader.readuntil(b"\r\n\r\n")
                path = head.split(b" ", 2)[1] if head.count(b" ") >= 2 else b""
                if path == b"/v1/stream":
                    writer.write(b"HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n"
                                 b"Cache-Control: no-cache\r\n\r\n")
                    self.streams.add(writer)
                    try:
                        while await reader.read(4096):
                            pass
                    finally:
                        self.streams.discard(writer)
                    return
                if path == b"/v1/weight" and self.latest is not None:
                    body = json.dumps(self.latest).encode()
                    status = b"200 OK"
                else:
                    body = b'{"error": "no reading"}'
                    status = b"503 Service Unavailable"
                writer.write(b"HTTP/1.1 " + status + b"\r\nContent-Type: application/json\r\n"
                             b"Content-Length: " + str(len(body)).encode() + b"\r\n\r\n" + body)
                await writer.drain()
        except (asyncio.IncompleteReadError, ConnectionError, asyncio.LimitOverrunError):
            pass
        finally:
            writer.close()


async def main(serial_path, http_port):
    peer = Peer()
    port = serial.Serial(serial_path, 9600, timeout=0)
    loop = asyncio.get_running_loop()
    loop.add_reader(port.fileno(), peer.on_serial, port)
    server = await asyncio.start_server(peer.serve_client, "127.0.0.1", http_port, backlog=4096)
    print("listening", flush=True)
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    asyncio.run(main(sys.argv[1], int(sys.argv[2])))
