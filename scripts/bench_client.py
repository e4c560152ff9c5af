#!/usr/bin/env python3
"""Sequential GET /state round trips against two servers on 127.0.0.1, in alternating batches so that
machine noise hits both alike: the plug-in's bridge and a bare baseline server.

Usage: bench_client.py REQUESTS OUR_PORT BASE_PORT FLAG_DIR
Sends REQUESTS requests to each; touches FLAG_DIR/client.half when half of the plug-in's requests are
done and FLAG_DIR/client.done at the end; prints the round-trip times in ms as JSON."""
import json
import os
import socket
import sys
import time

# A tool's request (no Origin): it names itself, as the bridge asks of every tool.
REQUEST = b"GET /state HTTP/1.1\r\nHost: 127.0.0.1:47651\r\nX-TavrinUI-Client: bench\r\n\r\n"
BATCH = 250


def round_trip(port):
    start = time.perf_counter()
    with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
        s.sendall(REQUEST)
        s.shutdown(socket.SHUT_WR)
        size = 0
        while True:
            data = s.recv(65536)
            if not data:
                break
            size += len(data)
    return (time.perf_counter() - start) * 1000.0, size


def wait_ready(port, limit_s=60):
    end = time.time() + limit_s
    while time.time() < end:
        try:
            round_trip(port)
            return True
        except OSError:
            time.sleep(0.2)
    return False


def stats(times):
    times = sorted(times)
    return {"count": len(times), "median_ms": times[len(times) // 2],
            "p99_ms": times[min(len(times) - 1, len(times) * 99 // 100)]}


def touch(path):
    open(path, "w").close()


def main():
    count, our_port, base_port, flags = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    for port in (our_port, base_port):
        if not wait_ready(port):
            print(json.dumps({"error": f"nothing answers on port {port}"}))
            touch(os.path.join(flags, "client.done"))
            return 1
    times = {our_port: [], base_port: []}
    sizes = {}
    failures = {our_port: 0, base_port: 0}
    half_touched = False
    started = time.time()
    batch_index = 0
    while len(times[our_port]) < count or len(times[base_port]) < count:
        # Which server goes first alternates from one pair of batches to the next.
        order = (our_port, base_port) if batch_index % 2 == 0 else (base_port, our_port)
        for port in order:
            for _ in range(min(BATCH, count - len(times[port]))):
                try:
                    elapsed, size = round_trip(port)
                except OSError:
                    failures[port] += 1
                    if failures[port] > 50:
                        touch(os.path.join(flags, "client.done"))
                        print(json.dumps({"error": f"port {port} stopped answering", "failures": failures}))
                        return 1
                    continue
                times[port].append(elapsed)
                sizes[port] = size
        batch_index += 1
        if not half_touched and len(times[our_port]) >= count // 2:
            touch(os.path.join(flags, "client.half"))
            half_touched = True
    touch(os.path.join(flags, "client.done"))
    print(json.dumps({"ours": stats(times[our_port]), "baseline": stats(times[base_port]),
                      "answer_bytes": sizes, "failures": failures, "seconds": round(time.time() - started, 1)}))
    return 0


if __name__ == "__main__":
    sys.exit(main())
