# The tests import the installed package rootscan, never the source tree's
# python/rootscan (which has no extension module), and the examples'
# modules from python/examples; Dask's worker processes are told the same.
import os
import sys
from pathlib import Path

EXAMPLES = str(Path(__file__).resolve().parents[1] / "examples")
sys.path.insert(0, EXAMPLES)
os.environ["PYTHONPATH"] = os.pathsep.join(p for p in (EXAMPLES, os.environ.get("PYTHONPATH")) if p)
