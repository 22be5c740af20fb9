#!/usr/bin/env python3
"""Holds many misbehaving connections open against a server on this machine, for load scripts.

    scripts/slow-clients.py PORT --slow N --idle M --seconds S [--sources K]

--slow N connections send a request header one byte every two seconds and never finish it; --idle M
connections send nothing. Each is opened again as soon as the server closes it, so the pressure
lasts for S seconds. The connections come from K loopback source addresses (127.0.1.1 ...), as from
K clients. Only loopback is used. Prints how many connections were open at the end and how often
the server closed one.
"""
import argparse
import errno
import selectors
import socket
import sys
import time

HEADER = b"GET /prod/levels/recent HTTP/1.1\r\nHost: t\r\nX-Slow: "


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("port", type=int)
    parser.add_argument("--slow", type=int, default=0)
    parser.add_argument("--idle", type=int, default=0)
    parser.add_argument("--seconds", type=float, default=20)
    parser.add_argument("--sources", type=int, default=16)
    args = parser.parse_args()
    if args.slow + args.idle > 20000 or args.seconds > 600 or not 1 <= args.sources <= 250:
        sys.exit("refusing: at most 20000 connections, 600 seconds and 250 source addresses")

    sel = selectors.DefaultSelector()
    conns = {}  # socket -> [kind, bytes sent, next send time]
    closed_by_server = 0
    refused = 0
    counter = 0

    def open_one(kind):
        nonlocal counter, refused
        source = "127.0.1.%d" % (1 + counter % args.sources)
        counter += 1
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        try:
            s.bind((source, 0))
            s.connect(("127.0.0.1", args.port))
        except OSError:
            refused += 1
            s.close()
            return
        s.setblocking(False)
        conns[s] = [kind, 0, time.monotonic() + 2.0]
        sel.register(s, selectors.EVENT_READ)

    for _ in range(args.slow):
        open_one("slow")
    for _ in range(args.idle):
        open_one("idle")
    opened = len(conns)
    print("opened %d connections (%d could not connect)" % (opened, refused), flush=True)

    end = time.monotonic() + args.seconds
    while time.monotonic() < end:
        for key, _ in sel.select(timeout=0.2):
            s = key.fileobj
            try:
                data = s.recv(65536)
            except OSError as e:
                data = b"" if e.errno != errno.EAGAIN else None
            if data == b"":
                kind = conns.pop(s)[0]
                sel.unregister(s)
                s.close()
                closed_by_server += 1
                open_one(kind)
        now = time.monotonic()
        for s, state in list(conns.items()):
            if state[0] == "slow" and now >= state[2]:
                byte = HEADER[state[1]:state[1] + 1] or b"a"
                try:
                    s.send(byte)
                except OSError:
                    pass
                state[1] += 1
                state[2] = now + 2.0
    print("open at the end: %d; closed by the server meanwhile: %d; could not connect: %d"
          % (len(conns), closed_by_server, refused), flush=True)
    for s in conns:
        s.close()


if __name__ == "__main__":
    main()
