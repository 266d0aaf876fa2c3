#!/usr/bin/env python3
"""The full-precision FPU unit's rules in exact arithmetic, checked against what the recompiled code gave.

Each input line is one case run by the recompiler:
  OP FS FT FD ACC ACCOV FCR31 FPUCW DIVCW -> FD ACC ACCOV FCR31
in hexadecimal (FD before: what an instruction that writes none must leave). OP names the instruction. The model works on Python fractions: operands become exact values
(exponent 255 is an ordinary exponent), the host's double and single roundings are done by the rounding
field of the control word in force, and the result is converted back by the PS2's overflow and underflow
rules. Prints every case that differs and exits 1 when any did.
"""
import sys
from fractions import Fraction
from math import isqrt

MAX_MASK = 0x7FFFFFFF
SIGN = 0x80000000

# MXCSR rounding field: 0 nearest, 1 down, 2 up, 3 toward zero.


def binade(a):
    """A positive Fraction as m x 2^e with 1 <= m < 2."""
    e = 0
    while a >= 2:
        a /= 2
        e += 1
    while a < 1:
        a *= 2
        e -= 1
    return a, e


def round_integer(scaled, neg, rc):
    """A non-negative Fraction rounded to an integer by the rounding field, for a value of sign neg."""
    q, r = divmod(scaled.numerator, scaled.denominator)
    frac = Fraction(r, scaled.denominator)
    if frac == 0:
        return q
    if rc == 0:
        up = frac > Fraction(1, 2) or (frac == Fraction(1, 2) and q % 2 == 1)
    else:
        up = (rc == 1 and neg) or (rc == 2 and not neg)
    return q + 1 if up else q


def round_bits(x, precision, rc):
    """x (a Fraction, not zero) rounded to `precision` significant bits as a Fraction, unbounded exponent."""
    neg = x < 0
    a = -x if neg else x
    a, e = binade(a)
    q = round_integer(a * (1 << (precision - 1)), neg, rc)
    v = Fraction(q) * Fraction(2) ** (e - precision + 1)
    return -v if neg else v


def to_double(x, rc):
    return x if x == 0 else round_bits(x, 53, rc)


def single_bits(x, neg_zero, rc, ftz):
    """IEEE single conversion of a double value (CVTSD2SS) with the host's rounding; the result bits."""
    if x == 0:
        return SIGN if neg_zero else 0
    neg = x < 0
    sign = SIGN if neg else 0
    a = -x if neg else x
    if a < Fraction(1, 2**126):
        # Below the normal range: with FTZ a zero, else a denormal.
        if ftz:
            return sign
        q = round_integer(a * 2**149, neg, rc)
        if q >= 1 << 23:
            return sign | 0x00800000
        return sign | q
    v = round_bits(a if not neg else -a, 24, rc)
    av = -v if neg else v
    if av >= Fraction(2) ** 128:
        to_inf = rc == 0 or (rc == 2 and not neg) or (rc == 1 and neg)
        return sign | (0x7F800000 if to_inf else 0x7F7FFFFF)
    t, e = binade(av)
    m = int((t - 1) * (1 << 23))
    return sign | (e + 127) << 23 | m


def double_bits(x, neg_zero):
    if x == 0:
        return (1 << 63) if neg_zero else 0
    neg = x < 0
    a = -x if neg else x
    a, e = binade(a)
    m = (a - 1) * (1 << 52)
    assert m.denominator == 1
    return (1 << 63 if neg else 0) | (e + 1023) << 52 | int(m)


def value(bits, daz):
    """The exact value of a PS2 single as the unit reads it, with its sign (for zeros)."""
    neg = bool(bits & SIGN)
    e = (bits >> 23) & 0xFF
    m = bits & 0x7FFFFF
    if e == 0:
        v = Fraction(0) if daz else Fraction(m, 2**149)
    else:
        v = (1 + Fraction(m, 2**23)) * Fraction(2) ** (e - 127)
    return (-v if neg else v), neg


def is_zero(bits, daz):
    return (bits & 0x7FFFFFFF) == 0 or (daz and (bits & 0x7F800000) == 0)


def align(a, b):
    d = ((a >> 23) & 0xFF) - ((b >> 23) & 0xFF)
    if d >= 25:
        b &= SIGN
    elif d >= 1:
        b &= (0xFFFFFFFF << (d - 1)) & 0xFFFFFFFF
    elif d <= -25:
        a &= SIGN
    elif d <= -1:
        a &= (0xFFFFFFFF << (-d - 1)) & 0xFFFFFFFF
    return a, b


class Cw:
    def __init__(self, word):
        self.rc = (word >> 13) & 3
        self.ftz = bool(word & 0x8000)
        self.daz = bool(word & 0x40)


class State:
    def __init__(self, fcr31, accov):
        self.fcr31 = fcr31
        self.accov = accov


def to_ps2_single(x, neg_zero, st, cw, update, acc, keep):
    """A double result converted by the PS2's rules; x is an exact double value."""
    if update:
        st.fcr31 &= 0xFFFF3FFF
        if acc:
            st.accov &= 0xFFFFFFFE
    t = abs(x)
    if t >= Fraction(2) ** 128:
        half = single_bits(x / 2, neg_zero, cw.rc, cw.ftz)
        # A value that rounds to 2^129 or more is past the range as much as a larger one is.
        if t < Fraction(2) ** 129 and (half & 0x7FFFFFFF) != 0x7F800000:
            return (half + 0x00800000) & 0xFFFFFFFF
        bits = single_bits(x, neg_zero, cw.rc, cw.ftz) | MAX_MASK
        if update:
            st.fcr31 |= 0x00008010
            if acc:
                st.accov |= 1
        return bits
    if t < Fraction(1, 2**126):
        if update and x != 0:
            st.fcr31 |= 0x00004008
            if keep:
                db = double_bits(x, neg_zero)
                return ((db << 12) & (2**64 - 1)) >> 41 | (db >> 63) << 31
        return single_bits(x, neg_zero, cw.rc, cw.ftz) & SIGN
    return single_bits(x, neg_zero, cw.rc, cw.ftz)


def sum_zero_sign(va, na, vb, nb, rc):
    """The sign of a zero sum va + vb (IEEE): -0 + -0 is -0; other zero sums are +0 but under rounding down."""
    if va == 0 and vb == 0:
        return (na and nb) or (rc == 1 and (na or nb))
    return rc == 1


def add_sub(a_bits, b_bits, subtract, cw):
    a, b = align(a_bits, b_bits)
    va, na = value(a, cw.daz)
    vb, nb = value(b, cw.daz)
    if subtract:
        vb, nb = -vb, not nb
    return to_double(va + vb, cw.rc), sum_zero_sign(va, na, vb, nb, cw.rc)


def mul(a_bits, b_bits, cw):
    va, na = value(a_bits, cw.daz)
    vb, nb = value(b_bits, cw.daz)
    return to_double(va * vb, cw.rc), na != nb


def sqrt_rounded(x, rc):
    """sqrt of a non-negative exact value rounded to a double."""
    if x == 0:
        return Fraction(0)
    # x * 4^k an integer large enough that the integer root has more than 53 bits.
    k = 0
    while (x * Fraction(4) ** k).denominator != 1 or (x * Fraction(4) ** k) < 2**120:
        k += 1
    n = int(x * Fraction(4) ** k)
    q = isqrt(n)
    if q * q == n:
        return round_bits(Fraction(q, 2**k), 53, rc)
    # The root lies strictly between q and q + 1, which has more bits than a double: no rounding boundary
    # lies between them, so the midpoint rounds as the root does.
    return round_bits(Fraction(2 * q + 1, 2 ** (k + 1)), 53, rc)


def root_operand(ft, fpucw, st):
    """The square roots' control word (rounding to nearest) and operand: a negative one sets the invalid
    flags and loses its sign; D and I are cleared first."""
    st.fcr31 &= 0xFFFCFFFF
    if ft & SIGN:
        st.fcr31 |= 0x00020040
        ft &= MAX_MASK
    return Cw(fpucw & ~0x6000), ft


def run(op, fs, ft, acc, accov, fcr31, fpucw, divcw):
    st = State(fcr31, accov)
    cw = Cw(fpucw)
    out_acc = acc
    fd = None
    if op in ("ADD", "SUB", "ADDA", "SUBA"):
        r, nz = add_sub(fs, ft, op.startswith("SUB"), cw)
        bits = to_ps2_single(r, nz, st, cw, True, op.endswith("A"), True)
        if op.endswith("A"):
            out_acc = bits
        else:
            fd = bits
    elif op in ("MUL", "MULA"):
        r, nz = mul(fs, ft, cw)
        bits = to_ps2_single(r, nz, st, cw, True, op == "MULA", False)
        if op == "MULA":
            out_acc = bits
        else:
            fd = bits
    elif op == "DIV":
        dcw = Cw(divcw)
        st.fcr31 &= 0xFFFCFFFF
        if is_zero(ft, dcw.daz):
            st.fcr31 |= 0x00020040 if is_zero(fs, dcw.daz) else 0x00010020
            fd = ((fs ^ ft) & SIGN) | MAX_MASK
        else:
            va, na = value(fs, dcw.daz)
            vb, nb = value(ft, dcw.daz)
            r = to_double(va / vb, dcw.rc)
            fd = to_ps2_single(r, na != nb, st, dcw, False, False, False)
    elif op == "SQRT":
        scw, x = root_operand(ft, fpucw, st)
        v, n = value(x, scw.daz)
        fd = to_ps2_single(sqrt_rounded(v, scw.rc), n, st, scw, False, False, False)
    elif op == "RSQRT":
        scw, t = root_operand(ft, fpucw, st)
        if is_zero(t, scw.daz):
            st.fcr31 |= 0x00020040 if is_zero(fs, scw.daz) else 0x00010020
            fd = fs | MAX_MASK
        else:
            vs, ns = value(fs, scw.daz)
            vt, _ = value(t, scw.daz)
            h = sqrt_rounded(vt, scw.rc)
            fd = to_ps2_single(to_double(vs / h, scw.rc), ns, st, scw, False, False, False)
    elif op in ("MADD", "MSUB", "MADDA", "MSUBA"):
        sub = op.startswith("MSUB")
        is_acc = op.endswith("A")
        r, nz = mul(fs, ft, cw)
        p = to_ps2_single(r, nz, st, cw, True, False, False)
        q, p = align(acc, p)
        if st.fcr31 & 0x8000:
            if sub:
                p ^= SIGN
            q = p
            overflow = True
        elif accov & 1:
            overflow = True
        else:
            overflow = False
            vp, np_ = value(p, cw.daz)
            vq, nq = value(q, cw.daz)
            if sub:
                vp, np_ = -vp, not np_
            exact = vq + vp
            nzs = sum_zero_sign(vq, nq, vp, np_, cw.rc)
            q = to_ps2_single(to_double(exact, cw.rc), nzs, st, cw, True, is_acc, True)
        if overflow:
            q |= MAX_MASK
            st.fcr31 = (st.fcr31 & 0xFFFF3FFF) | 0x00008010
            if is_acc:
                st.accov |= 1
        if is_acc:
            out_acc = q
        else:
            fd = q
    elif op in ("MAX", "MIN"):
        st.fcr31 &= 0xFFFF3FFF

        def order(b):
            return -(b & MAX_MASK) - 1 if b & SIGN else b

        pick = max if op == "MAX" else min
        fd = fs if order(fs) == pick(order(fs), order(ft)) else ft
    elif op in ("ABS", "NEG"):
        st.fcr31 &= 0xFFFF3FFF
        fd = fs & MAX_MASK if op == "ABS" else fs ^ SIGN
    elif op in ("CEQ", "CLT", "CLE"):
        va, _ = value(fs, cw.daz)
        vb, _ = value(ft, cw.daz)
        holds = {"CEQ": va == vb, "CLT": va < vb, "CLE": va <= vb}[op]
        st.fcr31 = st.fcr31 | 0x00800000 if holds else st.fcr31 & 0xFF7FFFFF
    else:
        raise ValueError(op)
    return fd, out_acc, st.accov, st.fcr31


def main():
    failures = 0
    cases = 0
    with open(sys.argv[1]) as f:
        for line in f:
            line = line.strip()
            if not line:
                continue
            left, right = line.split("->")
            fields = left.split()
            op = fields[0]
            fs, ft, fd0, acc, accov, fcr31, fpucw, divcw = (int(x, 16) for x in fields[1:])
            got = [int(x, 16) for x in right.split()]
            fd, out_acc, out_accov, out_fcr31 = run(op, fs, ft, acc, accov, fcr31, fpucw, divcw)
            want = [fd0 if fd is None else fd, out_acc, out_accov, out_fcr31]
            cases += 1
            if want != got:
                failures += 1
                if failures <= 40:
                    print("%s: recompiled %s, model %s" % (left.strip(), " ".join("%08x" % g for g in got),
                                                           " ".join("%08x" % w for w in want)))
    print("%d cases, %d differ" % (cases, failures))
    return 1 if failures or cases == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
