#!/usr/bin/env python3
"""Writes the extraction figure's 17 MB container: fixed pseudo-random bytes."""
import random
import sys

random.seed(7)
with open(sys.argv[1], "wb") as out:
    out.write(random.randbytes(17 * 1024 * 1024))
