#!/usr/bin/env python3
"""Holds COUNT slow connections open to a service on loopback for SECONDS:
each sends a request head a byte a second and never finishes it; one that
the service cuts off (at its head deadline) is opened again at once, so
that COUNT stay open. Prints how many were cut and reopened.

    slow_clients.py PORT COUNT SECONDS
"""
import selectors
import socket
import sys
import time

HEAD = b"GET /healthz HTTP/1.1\r\nHost: slow\r\nX-Slow: " + b"a" * 4000


def main():
    port, count, seconds = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3])
    chooser = selectors.DefaultSelector()
    sent = {}

    def open_one():
        s = socket.socket()
        s.setblocking(False)
        s.connect_ex(("127.0.0.1", port))
        chooser.register(s, selectors.EVENT_READ)
        sent[s] = 0

    for _ in range(count):
        open_one()
    cut = 0
    end = time.monotonic() + seconds
    next_tick = time.monotonic()
    while time.monotonic() < end:
        for key, _ in chooser.select(timeout=0.05):
            s = key.fileobj
            try:
                s.recv(65536)   # an answer (408) or the close: either way, cut off
            except OSError:
                pass
            chooser.unregister(s)
            del sent[s]
            s.close()
            cut += 1
            open_one()
        if time.monotonic() >= next_tick:
            next_tick += 1.0
            for s in list(sent):
                at = sent[s]
                try:
                    s.send(HEAD[at:at + 1])
                    sent[s] = (at + 1) % len(HEAD)
                except OSError:
                    pass
    print(f"slow connections: {count} held for {seconds:.0f} s, {cut} cut off and reopened")
    for s in list(sent):
        s.close()


if __name__ == "__main__":
    main()
