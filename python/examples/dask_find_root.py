"""Implied volatilities on a Dask cluster: rootscan.find_root over a dask
array with map_blocks, each worker making and solving its own blocks of the
book, the answers checked byte for byte against the same call in process.

    python3 dask_find_root.py [PROBLEMS [WORKERS...]]

prints, for each number of worker processes (default: 10^5 problems, 2
workers), the time the cluster took to solve them and the time with the
answers gathered into this process, beside the in-process call's, and
whether every byte of the answers is the same.
"""

import sys
import time

import dask.array as da
import numpy as np
from distributed import Client, LocalCluster, wait

import option_book
import rootscan

# find_root's answer for one problem as one record, so that a block's
# answers are one array: packed, so its bytes hold nothing but the fields.
RECORD = np.dtype([("x", "f8"), ("lo", "f8"), ("hi", "f8"), ("nfev", "i8"), ("status", "i1"), ("success", "?")])


def records(result):
    """A FindRootResult as an array of RECORD."""
    out = np.empty(result.x.shape, RECORD)
    for name in RECORD.names:
        out[name] = getattr(result, name)
    return out


def solve(indices):
    """The options of these indices, made and solved where they are."""
    return records(rootscan.find_root(option_book.objective, option_book.LO, option_book.HI, args=option_book.book(indices)))


def solve_on_dask(client, problems, chunk):
    """Every option of the book of that many problems, in blocks of chunk,
    solved on the cluster: a dask array of RECORD, held by the workers."""
    indices = da.arange(problems, chunks=chunk)
    return client.persist(indices.map_blocks(solve, dtype=RECORD))


def main(problems=100_000, workers=(2,)):
    start = time.perf_counter()
    expected = solve(np.arange(problems))
    in_process = time.perf_counter() - start
    for count in workers:
        with LocalCluster(n_workers=count, threads_per_worker=1, processes=True, dashboard_address=None) as cluster:
            with Client(cluster) as client:
                client.compute(solve_on_dask(client, 1000, 1000)).result()  # the workers import rootscan first
                start = time.perf_counter()
                answers = solve_on_dask(client, problems, -(-problems // (4 * count)))  # four blocks a worker
                wait(answers)
                solved = time.perf_counter()
                gathered = client.compute(answers).result()
                elapsed = time.perf_counter() - start
        same = gathered.tobytes() == expected.tobytes()
        print(
            f"{problems} problems, {count} workers: solved in {solved - start:.2f} s against {in_process:.2f} s "
            f"in process ({in_process / (solved - start):.2f}x), {elapsed:.2f} s with the answers gathered here "
            f"({in_process / elapsed:.2f}x), {'byte-identical' if same else 'DIFFERENT'}"
        )
        if not same:
            return 1
    return 0


if __name__ == "__main__":
    arguments = [int(a) for a in sys.argv[1:]]
    sys.exit(main(*arguments[:1], *([tuple(arguments[1:])] if len(arguments) > 1 else [])))
