"""find_root past one process: the Dask example on a LocalCluster of 2
worker processes gives the in-process call's answers, byte for byte."""

import numpy as np
import pytest
from distributed import Client, LocalCluster

import dask_find_root


@pytest.fixture(scope="module")
def client():
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster:
        with Client(cluster) as client:
            yield client


def test_a_cluster_gives_the_in_process_bytes_whatever_the_blocks(client):
    problems = 100_000
    expected = dask_find_root.solve(np.arange(problems))
    # Every status the book reaches, so that each kind of answer travels.
    assert set(np.unique(expected["status"])) >= {0, 3}
    for chunk in (12_500, 33_333):
        answers = client.compute(dask_find_root.solve_on_dask(client, problems, chunk)).result()
        assert answers.dtype == expected.dtype and answers.tobytes() == expected.tobytes()
