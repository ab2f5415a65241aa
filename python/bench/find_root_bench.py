"""rootscan from Python against SciPy on implied volatilities, ratios taken
in one run:

- find_root over arrays against a loop of scipy.optimize.brentq and against
  scipy.optimize.newton with an array x0 (secant steps, and Newton's with
  the vega), with the evaluations per problem and a check that every answer
  is within its tolerance of a sign change of the f it was computed with;
- solve_bracketed called from Python on a Python scalar function against
  brentq on the same function, time per solve.

    python3 python/bench/find_root_bench.py [PROBLEMS...]   (default: 100000 1000000)

with the installed package. The tolerance is brentq's default for all
(xtol 2e-12, rtol 4 eps), which is rootscan's. Each size is its own part
of the book: options from index PROBLEMS on, so the 10^5 on which
find_root's lanes were chosen (indices 0 to 10^5, in an earlier run) are
apart from those of every size measured here. Times are the best of three
runs, the brentq loop's on 10^6 problems one run.
"""

import math
import sys
import time
from pathlib import Path

import numpy as np
from scipy.optimize import brentq, newton

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "examples"))

import option_book  # noqa: E402
import rootscan  # noqa: E402

ABSOLUTE, RELATIVE = 2e-12, 4 * 2.0**-52
SCALAR_SOLVES = 20_000


def seconds(run, repeats=3):
    """The best time of repeats runs, and the last run's value."""
    best = math.inf
    for _ in range(repeats):
        start = time.perf_counter()
        value = run()
        best = min(best, time.perf_counter() - start)
    return best, value


def within_tolerance(f, x, columns):
    """True where f changes sign (or is 0) within absolute + relative |x| of x,
    for a method that gives x alone; f rises with the volatility, so the
    values at x - tol and x + tol tell."""
    tol = ABSOLUTE + RELATIVE * np.abs(x)
    return (f(x - tol, *columns) <= 0.0) & (f(x + tol, *columns) >= 0.0)


def scalar_within_tolerance(x, columns):
    ok = np.zeros(len(x), bool)
    for i, xi in enumerate(x):
        tol = ABSOLUTE + RELATIVE * abs(xi)
        args = tuple(c[i] for c in columns)
        ok[i] = option_book.scalar_objective(xi - tol, *args) <= 0.0 <= option_book.scalar_objective(xi + tol, *args)
    return ok


def brentq_loop(columns):
    n = len(columns[0])
    x, calls, solved = np.full(n, np.nan), np.zeros(n, np.int64), np.zeros(n, bool)
    for i in range(n):
        args = tuple(c[i] for c in columns)
        try:
            root, info = brentq(option_book.scalar_objective, option_book.LO, option_book.HI, args=args,
                                xtol=ABSOLUTE, rtol=RELATIVE, full_output=True, disp=False)
        except ValueError:  # no sign change: brentq raises after the two ends
            calls[i] = 2
            continue
        x[i], calls[i], solved[i] = root, info.function_calls, info.converged
    return x, calls, solved


class Counted:
    """An array objective that counts the points it is given."""

    def __init__(self, f):
        self.f, self.points = f, 0

    def __call__(self, x, *columns):
        self.points += np.size(x)
        return self.f(x, *columns)


def newton_array(columns, derivative):
    f = Counted(option_book.objective)
    x0 = np.full(len(columns[0]), 0.5)
    with np.errstate(all="ignore"):
        x, converged, _ = newton(f, x0, fprime=option_book.vega if derivative else None, args=columns,
                                 tol=ABSOLUTE, rtol=RELATIVE, maxiter=50, full_output=True)
    return x, f.points, converged


def compare_arrays(n):
    columns = option_book.book(np.arange(n, 2 * n))
    has_root = (option_book.objective(np.full(n, option_book.LO), *columns) <= 0.0) & (
        option_book.objective(np.full(n, option_book.HI), *columns) >= 0.0)
    ours_time, ours = seconds(lambda: rootscan.find_root(option_book.objective, option_book.LO, option_book.HI,
                                                          args=columns))
    brent_time, (brent_x, brent_calls, brent_solved) = seconds(lambda: brentq_loop(columns), 3 if n <= 100_000 else 1)
    secant_time, (secant_x, secant_points, secant_converged) = seconds(lambda: newton_array(columns, False))
    newton_time, (newton_x, newton_points, newton_converged) = seconds(lambda: newton_array(columns, True))

    # Ours say where: f changes sign over [lo, hi], within tolerance of x
    # (f's rounding can make it wiggle by an ulp, so a check at x - tol,
    # outside the bracket, could see noise that the bracket has not).
    tol = ABSOLUTE + RELATIVE * np.abs(ours.x)
    ours_ok = (option_book.objective(ours.lo, *columns) <= 0.0) & (option_book.objective(ours.hi, *columns) >= 0.0)
    ours_ok &= (ours.x - ours.lo <= tol) & (ours.hi - ours.x <= tol)
    print(f"\n{n} implied volatilities, options {n} to {2 * n - 1} ({has_root.mean():.1%} with a root in [{option_book.LO}, {option_book.HI}])")
    print(f"{'method':34} {'time s':>8} {'evaluations/problem':>20} {'answers off a sign change':>26}")
    rows = [
        ("rootscan.find_root", ours_time, ours.nfev.mean(), np.count_nonzero(ours.success & ~ours_ok),
         np.count_nonzero(ours.success)),
        ("brentq loop", brent_time, brent_calls.mean(),
         np.count_nonzero(brent_solved & ~scalar_within_tolerance(brent_x, columns)), np.count_nonzero(brent_solved)),
        ("newton, array x0 (secant)", secant_time, secant_points / n,
         np.count_nonzero(secant_converged & ~within_tolerance(option_book.objective, secant_x, columns)),
         np.count_nonzero(secant_converged)),
        ("newton, array x0, fprime=vega", newton_time, 2 * newton_points / n,
         np.count_nonzero(newton_converged & ~within_tolerance(option_book.objective, newton_x, columns)),
         np.count_nonzero(newton_converged)),
    ]
    for name, elapsed, evaluations, off, claimed in rows:
        print(f"{name:34} {elapsed:8.3f} {evaluations:20.2f} {off:>9} of {claimed} claimed")
    print("(newton with fprime: a value and a slope counted as two evaluations)")
    targets = [
        (f"find_root / brentq loop time {ours_time / brent_time:.3f} (<= 0.5)", ours_time * 2 <= brent_time),
        (f"find_root / newton secant time {ours_time / secant_time:.3f} (<= 0.5)", ours_time * 2 <= secant_time),
        (f"find_root / newton with vega time {ours_time / newton_time:.3f} (<= 0.5)", ours_time * 2 <= newton_time),
        (f"evaluations {ours.nfev.mean():.2f} against brentq's {brent_calls.mean():.2f}",
         ours.nfev.mean() <= brent_calls.mean()),
        ("every find_root answer within tolerance of a sign change", not np.any(ours.success & ~ours_ok)),
        (f"find_root solved every problem with a root ({np.count_nonzero(has_root & ~ours.success)} not)",
         not np.any(has_root & ~ours.success)),
    ]
    return targets


def compare_scalar():
    columns = option_book.book(np.arange(SCALAR_SOLVES, 2 * SCALAR_SOLVES))
    problems = [tuple(c[i] for c in columns) for i in range(SCALAR_SOLVES)]
    # The same one-argument Python function for both.
    functions = [lambda x, p=p: option_book.scalar_objective(x, *p) for p in problems]
    lo, hi = option_book.LO, option_book.HI

    def ours():
        for f in functions:
            rootscan.solve_bracketed(f, lo, hi)

    def theirs():
        for f in functions:
            try:
                brentq(f, lo, hi, xtol=ABSOLUTE, rtol=RELATIVE)
            except ValueError:
                pass

    best = [seconds(run)[0] for run in (ours, theirs)]
    print(f"\nsolve_bracketed from Python, {SCALAR_SOLVES} Python scalar functions: "
          f"{best[0] / SCALAR_SOLVES * 1e6:.2f} us a solve against brentq's {best[1] / SCALAR_SOLVES * 1e6:.2f} us")
    return [(f"solve_bracketed / brentq time per solve {best[0] / best[1]:.3f} (<= 1)", best[0] <= best[1])]


def main(sizes):
    targets = []
    for n in sizes:
        targets += [(f"{n}: {text}", met) for text, met in compare_arrays(n)]
    targets += compare_scalar()
    print()
    for text, met in targets:
        print(f"{'met   ' if met else 'MISSED'} {text}")
    return 0 if all(met for _, met in targets) else 1


if __name__ == "__main__":
    sys.exit(main([int(a) for a in sys.argv[1:]] or [100_000, 1_000_000]))
