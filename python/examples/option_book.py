"""Implied volatilities of a book of European calls: the workload that the
Python benchmark, the Dask example and its test share.

The call's Black-Scholes price rises with the volatility, so the price
minus the quote changes sign once in the bracket [LO, HI]; a quote at or
below the option's value at LO (its value without volatility, rounded to
the cent) is a bracket without a change, which a solve reports as its
status.
"""

import math

import numpy as np
from scipy.special import ndtr

LO, HI = 1e-4, 5.0


# Each option's draws are Weyl sequences of its index, frac(index * a) for
# irrational a: option i is the same wherever and in whichever block it is
# made, so a cluster's workers make their own blocks of the book.
_STEPS = np.sqrt(np.array([2.0, 3.0, 5.0, 7.0, 11.0])) % 1.0


def book(indices):
    """The options of the given indices: spot, strike, years, rate, and the
    price at a volatility from 10 % to 80 % in cents, float64 arrays of
    indices' shape."""
    draws = [(np.asarray(indices, dtype=np.float64) * step) % 1.0 for step in _STEPS]
    spot = 50.0 + 100.0 * draws[0]
    strike = spot * (0.8 + 0.4 * draws[1])
    years = 0.1 + 1.9 * draws[2]
    rate = 0.05 * draws[3]
    volatility = 0.1 + 0.7 * draws[4]
    # Quoted in cents, as a market quotes it: a quote at or below the value
    # at LO has no volatility in the bracket.
    price = np.round(call_price(volatility, spot, strike, years, rate), 2)
    return spot, strike, years, rate, price


def call_price(volatility, spot, strike, years, rate):
    """The Black-Scholes price of a European call, element-wise."""
    root_years = np.sqrt(years)
    d1 = (np.log(spot / strike) + (rate + 0.5 * volatility * volatility) * years) / (volatility * root_years)
    d2 = d1 - volatility * root_years
    return spot * ndtr(d1) - strike * np.exp(-rate * years) * ndtr(d2)


def objective(volatility, spot, strike, years, rate, price):
    """The call's price at volatility less its quote, element-wise: find_root's f."""
    return call_price(volatility, spot, strike, years, rate) - price


def vega(volatility, spot, strike, years, rate, price):
    """d objective / d volatility, for Newton's method."""
    root_years = np.sqrt(years)
    d1 = (np.log(spot / strike) + (rate + 0.5 * volatility * volatility) * years) / (volatility * root_years)
    return spot * root_years * np.exp(-0.5 * d1 * d1) / math.sqrt(2.0 * math.pi)


def scalar_objective(volatility, spot, strike, years, rate, price):
    """The same for one option, with the math module: brentq's and
    solve_bracketed's f (its values may differ from the array form's in the
    last bits, as libm's and scipy's normal distributions do)."""
    root_years = math.sqrt(years)
    d1 = (math.log(spot / strike) + (rate + 0.5 * volatility * volatility) * years) / (volatility * root_years)
    d2 = d1 - volatility * root_years
    return (
        spot * 0.5 * math.erfc(-d1 / math.sqrt(2.0))
        - strike * math.exp(-rate * years) * 0.5 * math.erfc(-d2 / math.sqrt(2.0))
        - price
    )
