#!/usr/bin/env python3
"""Makes the demo and benchmark data: the data folder of a small trading company's database.

Usage: gen_data.py OUTDIR [--total-mb N] [--seed S]

OUTDIR receives about N MB (10^6 bytes, 120 by default) of the files the Tallyport Data Zipper
packs:
  - 40 tables of fixed-length records, *.dat, one of them empty. Each starts with a header block
    that describes its fields; then come the records: a status byte ('A' live, 'X' deleted), then
    space-padded text, right-aligned numbers, YYYYMMDD dates, Y/N flags and little-endian
    integers. Values repeat a lot (a few customers and items are most of the business), numbers
    and dates climb through a table, and some slots were cleared to zeros.
  - TermList.cfg (the workstations) and FileList.cfg (the tables), CRLF text.
  - Three *.bad logs: the records an import rejected, and why.
The same seed and size give byte-identical files. Like the real thing, the whole folder
compresses about 5:1 with zlib at level 9. Only the standard library is used.
"""
import argparse
import datetime
import os
import random
import struct
import sys

# ------------------------------------------------------------------------------ words

GIVEN = ("Alice Amir Anna Ben Carla Chris Dana David Ella Emma Frank Grace Hannah Harry Ian "
         "Jack James Jane Joan Karen Kate Leo Lily Liam Lucy Mark Mary Max Mia Nina Noah Olga "
         "Oscar Paul Petra Rosa Ruth Sam Sara Simon Sofia Tom Uma Victor Wendy Yusuf Zoe").split()
STEMS = ("Ash Bar Bel Black Brad Brook Chad Cole Crom Dun Elm Fair Fern Glen Green Hal Hart "
         "Hol Ing Kings Lang Marl Mill Nor Oak Pem Pen Rad Red Rush Sand Shel Stan Thorn Wal "
         "Wes Whit Wick Wil Wood").split()
SURNAME_ENDS = ("ford ton ley well wood field by ham worth more ridge stone dale er son cott bury "
                "den").split()
TOWN_ENDS = "bridge port minster chester mouth haven wick caster hampton borough stead ing".split()
STREET_KINDS = "Road Lane Street Close Avenue Way Drive Row Hill Gardens Yard Parade".split()
FIRM_ENDS = ["Ltd", "& Sons", "Trading", "Supplies Ltd", "plc", "Group", "Brothers", "Services",
             "Wholesale", "", "", ""]
MATERIALS = "Steel Brass Copper Zinc Nylon Oak Pine Rubber Glass Plastic Alloy Chrome".split()
THINGS = ("Bolt Nut Washer Hinge Bracket Screw Hook Cable Clamp Valve Pipe Panel Latch Spring "
          "Gasket Seal Rail Pin Plug Socket Fuse Switch Lamp Filter Belt Wheel Castor Handle "
          "Lock Chain").split()
SIZES = ["", "", "", "10mm", "12mm", "20mm", "25mm", "40mm", "50mm", "1m", "2m", "M6", "M8",
         "small", "large", "x10", "x50", "x100"]
NOTE_WORDS = ("the a of to and for on with by from at customer order delivery invoice payment "
              "stock item price account credit return damaged late please call back next week "
              "monday friday agreed discount confirmed pending sent received checked open closed "
              "cancelled reminder overdue new address phone email contact manager office "
              "warehouse van pallet box parcel note urgent partial full balance refund query "
              "driver signed missing short sample quote terms").split()
REGIONS = "NW NE SW SE MI EA LO WA SC NI".split()
CURRENCIES = ["GBP", "EUR", "USD", "CHF"]
UNITS = ["EA", "BOX", "KG", "M", "PK", "SET", "L", "PAL"]
TERMS = ["30 days net", "14 days net", "cash on delivery", "end of month", "7 days 2%", "prepaid"]
METHODS = ["TRANSFER", "CARD", "CHEQUE", "CASH", "DIRECT DEB"]
MOVE_KINDS = ["IN", "OUT", "RET", "ADJ", "TRF", "CNT"]
MODULES = ["SALES", "STOCK", "LEDGER", "PRINT", "LOGIN", "BACKUP", "IMPORT", "REINDEX"]
USERS = ["ADMIN", "ACCTS1", "ACCTS2", "SALES1", "SALES2", "STORES", "OWNER", "NIGHT"]
POSTINGS = ["Sales invoice", "Purchase invoice", "Payment received", "Payment made", "Credit note",
            "Bank charges", "Petty cash", "VAT return", "Wages", "Rent", "Stock adjustment",
            "Carriage", "Fuel", "Insurance", "Electricity", "Telephone", "Stationery", "Repairs",
            "Transfer to savings", "Opening balance", "Year end journal", "Depreciation"]
PAYMENT_NOTES = ["part payment", "thank you", "see remittance", "overpaid", "deposit",
                 "final payment", "ref on statement", "bounced, re-presented"]
MOVE_REASONS = ["goods received", "sold", "damaged", "stock check", "returned", "to van", "sample"]
REJECTIONS = ["duplicate key", "date out of range", "unknown customer", "unknown item",
              "numeric field overflow", "record length mismatch", "mandatory field empty"]

FIRST_DAY = datetime.date(2009, 1, 1)
DAYS = [(FIRST_DAY + datetime.timedelta(d)).strftime("%Y%m%d").encode() for d in range(6000)]

# ------------------------------------------------------------------------------ picking values

def skewed(values, skew=1.0):
    """A list to pick from evenly in which value k comes about as often as 1/(k+1)**skew says,
    and each value at least once: picking from it is much faster than weighted picking."""
    weights = [(k + 1) ** -skew for k in range(len(values))]
    scale = 16 * len(values) / sum(weights)
    table = []
    for value, weight in zip(values, weights):
        table.extend([value] * max(1, round(weight * scale)))
    return table


def ints(rng, lo, hi, n):
    return rng.choices(range(lo, hi + 1), k=n)


class Words:
    """The names, places and products of one data folder, in the order of how often they come."""

    def __init__(self, rng):
        def shuffled(items):
            items = list(items)
            rng.shuffle(items)
            return items

        given = shuffled(GIVEN)
        surnames = shuffled(s + e for s in STEMS for e in SURNAME_ENDS)
        self.given = skewed(given, 0.7)
        self.surnames = skewed(surnames, 0.9)
        self.firms = skewed(surnames, 0.8)
        self.towns = skewed(shuffled(s + e for s in STEMS for e in TOWN_ENDS), 1.1)
        self.streets = skewed(shuffled("%s %s" % (s, k) for s in surnames[:300]
                                       for k in STREET_KINDS), 0.6)
        self.postcodes = skewed(["%s%d %d%s" % ("".join(rng.choices("ABCDEHKLMNPRSTW", k=2)),
                                                rng.randint(1, 29), rng.randint(1, 9),
                                                "".join(rng.choices("ABDEFGHJLNPQRSTUWXYZ", k=2)))
                                 for _ in range(1500)], 0.7)
        self.areas = skewed(["0%d" % rng.randint(1100, 1999) for _ in range(120)])
        self.products = skewed(shuffled("%s %s %s" % (m, t, s) for m in MATERIALS for t in THINGS
                                        for s in SIZES[:8]), 0.9)
        self.words = skewed(shuffled(NOTE_WORDS), 0.7)


# ------------------------------------------------------------------------------ columns
# A column maker takes (rng, n, table) and returns n values; the field's type encodes them.
# None stands for an empty field.

def sometimes(maker, empty):
    def make(rng, n, t):
        return [None if rng.random() < empty else v for v in maker(rng, n, t)]
    return make


def serial():
    return lambda rng, n, t: range(t.base, t.base + n)


def grouped(average):
    """Climbing numbers that repeat, as the order number of order lines does."""
    def make(rng, n, t):
        out, current, p = [], t.base, 1.0 / average
        for r in [rng.random() for _ in range(n)]:
            if r < p:
                current += 1
            out.append(current)
        return out
    return make


def choose(values, skew=1.0):
    table = skewed(values, skew)
    return lambda rng, n, t: rng.choices(table, k=n)


def ref(limit, skew=0.9):
    """A foreign key: a few records are referred to most of the time."""
    return choose([(k * 7919) % limit + 1 for k in range(min(limit, 5000))], skew)


def money(mu, sigma, negative=0.0):
    def make(rng, n, t):
        out = [min(9999999.99, round(rng.lognormvariate(mu, sigma), 2)) for _ in range(n)]
        if negative:
            out = [-v if rng.random() < negative else v for v in out]
        return out
    return make


def prices(mu, sigma, count=400):
    """Amounts from a price list: the same few hundred values again and again."""
    def make(rng, n, t):
        listed = [round(rng.lognormvariate(mu, sigma), 2) for _ in range(count)]
        return rng.choices(skewed(listed, 0.8), k=n)
    return make


def small(lo, hi):
    return lambda rng, n, t: ints(rng, lo, hi, n)


def day(jitter=2, lag=0):
    """Dates that climb through the table, give or take a few days."""
    def make(rng, n, t):
        start, span = t.day0 + lag, t.span
        return [start + span * i // n + d for i, d in enumerate(ints(rng, -jitter, jitter, n))]
    return make


def yes(p):
    return lambda rng, n, t: [rng.random() < p for _ in range(n)]


def code(prefix, digits, limit=None, skew=0.9):
    """Item codes and the like: in sequence, or (with a limit) picked like a foreign key."""
    numbers = ref(limit, skew) if limit else serial()

    def make(rng, n, t):
        return ["%s%0*d" % (prefix, digits, k) for k in numbers(rng, n, t)]
    return make


FIRM_ENDS_SKEWED = skewed(FIRM_ENDS, 0.5)


def person(rng, n, t):
    return ["%s %s" % p
            for p in zip(rng.choices(t.words.given, k=n), rng.choices(t.words.surnames, k=n))]


def firm(rng, n, t):
    return ["%s %s" % p
            for p in zip(rng.choices(t.words.firms, k=n), rng.choices(FIRM_ENDS_SKEWED, k=n))]


def street(rng, n, t):
    return ["%d %s" % p for p in zip(ints(rng, 1, 140, n), rng.choices(t.words.streets, k=n))]


def town(rng, n, t):
    return rng.choices(t.words.towns, k=n)


def postcode(rng, n, t):
    return rng.choices(t.words.postcodes, k=n)


def phone(rng, n, t):
    return ["%s %06d" % p for p in zip(rng.choices(t.words.areas, k=n), ints(rng, 0, 999999, n))]


def email(rng, n, t):
    return ["%s.%s@%s.example" % (g.lower(), s.lower(), f.lower())
            for g, s, f in zip(rng.choices(t.words.given, k=n), rng.choices(t.words.surnames, k=n),
                               rng.choices(t.words.firms, k=n))]


def product(rng, n, t):
    return rng.choices(t.words.products, k=n)


def digits(count):
    return lambda rng, n, t: ["%0*d" % (count, k) for k in ints(rng, 0, 10 ** count - 1, n)]


def sentence(lo, hi):
    """Notes and messages: lo to hi words, now and then a number."""
    def make(rng, n, t):
        lengths = ints(rng, lo, hi, n)
        words = rng.choices(t.words.words, k=sum(lengths))
        numbers = [str(k) if k < 30000 else "" for k in ints(rng, 1, 100000, n)]
        out, at = [], 0
        for length, number in zip(lengths, numbers):
            text = " ".join(words[at:at + length])
            at += length
            out.append("%s%s%s%s." % (text[:1].upper(), text[1:], " " if number else "", number))
        return out
    return make


# ------------------------------------------------------------------------------ encoding by type

def encode(kind, width, decimals, values):
    if kind == "C":
        blank = b" " * width
        return [blank if v is None else v.encode("latin-1")[:width].ljust(width) for v in values]
    if kind == "N":
        blank = b" " * width
        return [blank if v is None else b"%*.*f" % (width, decimals, v) for v in values]
    if kind == "D":
        return [b"        " if v is None else DAYS[v] for v in values]
    if kind == "L":
        return [b"Y" if v else b"N" for v in values]
    if kind == "I":
        raw = struct.pack("<%d%s" % (len(values), "h" if width == 2 else "i"), *values)
        return [raw[i:i + width] for i in range(0, len(raw), width)]
    raise ValueError(kind)


# ------------------------------------------------------------------------------ the tables
# Each field: (name, type, width, decimals, column maker). Types: C text, N number, D date,
# L flag, I little-endian integer (2 or 4 bytes).

def clock(rng, n, t):
    """Times of day as HHMMSS, to the minute."""
    return [h * 10000 + m * 100 for h, m in zip(ints(rng, 7, 18, n), ints(rng, 0, 59, n))]


def stamp(rng, n, t):
    """Unix times that climb with the table's dates."""
    start, span = 1230768000 + t.day0 * 86400, t.span * 86400
    return [start + span * i // n + s for i, s in enumerate(ints(rng, 0, 86399, n))]


ACCOUNTS = list(range(1000, 1300, 10)) + list(range(4000, 4100, 5))
BINS = ["%s%02d-%d" % (a, r, s) for a in "ABCD" for r in range(1, 13) for s in range(1, 5)]

TABLES = {
    "CLIENT": ("Customers", [
        ("CLIENTNO", "N", 8, 0, serial()),
        ("NAME", "C", 40, 0, firm),
        ("CONTACT", "C", 30, 0, sometimes(person, 0.2)),
        ("STREET", "C", 35, 0, street),
        ("POSTCODE", "C", 8, 0, postcode),
        ("TOWN", "C", 25, 0, town),
        ("REGION", "C", 2, 0, choose(REGIONS, 1.3)),
        ("PHONE", "C", 16, 0, sometimes(phone, 0.1)),
        ("EMAIL", "C", 48, 0, sometimes(email, 0.4)),
        ("OPENED", "D", 8, 0, day(30)),
        ("BALANCE", "N", 12, 2, money(5, 1.8, 0.1)),
        ("LIMIT", "N", 9, 0, choose([0, 1000, 5000, 2500, 10000, 500, 25000])),
        ("ONSTOP", "L", 1, 0, yes(0.04)),
        ("REP", "I", 2, 0, choose([3, 5, 8, 11, 14])),
        ("NOTES", "C", 60, 0, sometimes(sentence(3, 9), 0.85)),
    ]),
    "SUPPL": ("Suppliers", [
        ("SUPPNO", "N", 6, 0, serial()),
        ("NAME", "C", 40, 0, firm),
        ("STREET", "C", 35, 0, street),
        ("TOWN", "C", 25, 0, town),
        ("PHONE", "C", 16, 0, phone),
        ("TERMS", "C", 16, 0, choose(TERMS)),
        ("CURRENCY", "C", 3, 0, choose(CURRENCIES, 2.5)),
        ("LASTBUY", "D", 8, 0, day(60)),
        ("ACTIVE", "L", 1, 0, yes(0.9)),
    ]),
    "ITEM": ("Items", [
        ("ITEMNO", "C", 10, 0, code("IT", 6)),
        ("DESCR", "C", 40, 0, product),
        ("UNIT", "C", 3, 0, choose(UNITS, 1.4)),
        ("PRICE", "N", 10, 2, prices(2.5, 1.2)),
        ("COST", "N", 10, 2, prices(2.0, 1.2)),
        ("ONHAND", "N", 8, 0, small(0, 400)),
        ("REORDER", "N", 6, 0, choose([0, 10, 20, 50, 5, 100])),
        ("GROUP", "C", 4, 0, choose(["G%02d" % g for g in range(40)])),
        ("VAT", "N", 5, 1, choose([20.0, 5.0, 0.0])),
        ("CHANGED", "D", 8, 0, day(300)),
        ("ACTIVE", "L", 1, 0, yes(0.93)),
        ("BARCODE", "C", 13, 0, sometimes(digits(13), 0.5)),
        ("WEIGHT", "I", 4, 0, choose([50, 100, 250, 500, 1000, 20, 5000, 75])),
    ]),
    "INVHDR": ("Invoices", [
        ("INVNO", "N", 9, 0, serial()),
        ("CLIENTNO", "N", 8, 0, ref(30000)),
        ("INVDATE", "D", 8, 0, day(1)),
        ("DUEDATE", "D", 8, 0, day(1, 30)),
        ("TOTAL", "N", 12, 2, money(5.2, 1.3)),
        ("CURRENCY", "C", 3, 0, choose(CURRENCIES, 3.0)),
        ("TERMS", "C", 16, 0, choose(TERMS)),
        ("PAID", "L", 1, 0, yes(0.85)),
        ("USER", "I", 2, 0, choose(list(range(1, 9)))),
        ("ORDERREF", "C", 20, 0, sometimes(code("PO", 7, 900000, 0.2), 0.4)),
        ("REMARK", "C", 80, 0, sometimes(sentence(4, 14), 0.5)),
    ]),
    "INVLIN": ("Invoice lines", [
        ("INVNO", "N", 9, 0, grouped(4)),
        ("LINE", "N", 3, 0, small(1, 9)),
        ("ITEMNO", "C", 10, 0, code("IT", 6, 20000)),
        ("DESCR", "C", 30, 0, product),
        ("QTY", "N", 8, 0, choose([1, 2, 1, 5, 10, 3, 4, 12, 20, 6, 50, 100])),
        ("PRICE", "N", 10, 2, prices(2.5, 1.2)),
        ("DISCOUNT", "N", 5, 2, choose([0.0, 5.0, 10.0, 2.5, 15.0], 2.0)),
        ("NET", "N", 12, 2, prices(3.5, 1.3, 1500)),
        ("STORE", "C", 4, 0, choose(["MAIN", "EAST", "VAN1", "VAN2"], 1.5)),
        ("LINEID", "I", 4, 0, serial()),
    ]),
    "PAYMT": ("Payments", [
        ("PAYNO", "I", 4, 0, serial()),
        ("PAYDATE", "D", 8, 0, day(2)),
        ("CLIENTNO", "N", 8, 0, ref(30000, 0.7)),
        ("AMOUNT", "N", 12, 2, money(5.0, 1.4)),
        ("METHOD", "C", 10, 0, choose(METHODS, 1.2)),
        ("BANKREF", "C", 18, 0, sometimes(digits(10), 0.6)),
        ("CLEARED", "L", 1, 0, yes(0.95)),
        ("NOTE", "C", 30, 0, sometimes(choose(PAYMENT_NOTES), 0.7)),
    ]),
    "LEDGER": ("Nominal ledger", [
        ("ENTRY", "I", 4, 0, serial()),
        ("POSTED", "D", 8, 0, day(1)),
        ("ACCOUNT", "N", 6, 0, choose(ACCOUNTS, 1.1)),
        ("CONTRA", "N", 6, 0, choose(list(range(2000, 2400, 4)), 0.9)),
        ("AMOUNT", "N", 14, 2, money(4.2, 1.7, 0.2)),
        ("SIDE", "C", 1, 0, choose(["D", "C"], 0.2)),
        ("TEXT", "C", 30, 0, choose(POSTINGS, 0.8)),
        ("REFERENCE", "C", 12, 0, sometimes(code("R", 8, 900000, 0.2), 0.5)),
        ("DOCNO", "C", 10, 0, code("DOC", 7)),
        ("PERIOD", "N", 2, 0, small(1, 12)),
        ("USER", "C", 8, 0, choose(USERS)),
    ]),
    "STKMOV": ("Stock movements", [
        ("MOVENO", "I", 4, 0, serial()),
        ("ITEMNO", "C", 10, 0, code("IT", 6, 20000, 1.0)),
        ("MOVED", "D", 8, 0, day(1)),
        ("TIME", "N", 6, 0, clock),
        ("QTY", "N", 8, 0, choose([1, -1, 2, -2, 10, -10, 5, 12, 24, -5, 100, 50])),
        ("KIND", "C", 3, 0, choose(MOVE_KINDS, 1.2)),
        ("BIN", "C", 6, 0, choose(BINS)),
        ("BATCH", "C", 12, 0, sometimes(code("B", 8, 400000, 0.3), 0.8)),
        ("USER", "C", 8, 0, choose(USERS)),
        ("DOCNO", "C", 10, 0, code("DN", 7)),
        ("REASON", "C", 20, 0, sometimes(choose(MOVE_REASONS), 0.7)),
    ]),
    "NOTES": ("Notes", [
        ("OWNER", "N", 8, 0, grouped(3)),
        ("SEQ", "N", 3, 0, small(1, 4)),
        ("KIND", "C", 1, 0, choose(list("GCDS"))),
        ("TEXT", "C", 160, 0, sentence(8, 30)),
    ]),
    "AUDIT": ("Audit trail", [
        ("STAMP", "I", 4, 0, stamp),
        ("LEVEL", "C", 1, 0, choose(list("IWE"), 2.0)),
        ("MODULE", "C", 8, 0, choose(MODULES, 1.2)),
        ("STATION", "I", 2, 0, choose(list(range(1, 9)))),
        ("USER", "C", 8, 0, choose(USERS)),
        ("MESSAGE", "C", 100, 0, sentence(3, 12)),
    ]),
}

HEADER_BLOCK = 256
MARGIN = 400  # days kept free before and after a table's dates for jitter and lag


class Table:
    def __init__(self, kind, file_name, rng, words):
        self.file_name = file_name
        self.title, self.fields = TABLES[kind]
        self.record_length = 1 + sum(f[2] for f in self.fields)
        self.header_length = -(-(64 + 16 * len(self.fields)) // HEADER_BLOCK) * HEADER_BLOCK
        self.words = words
        self.base = rng.randint(1, 900) * 100
        self.day0 = rng.randint(MARGIN, 3000)
        self.span = rng.randint(400, len(DAYS) - self.day0 - MARGIN)

    def header(self, count):
        """Magic, version, header length, record count, record length, field count, date of the
        last change and title; then 16 bytes a field: name, type, decimals, offset, width."""
        head = struct.pack("<4sHHIHH8s32s", b"TPDF", 2, self.header_length, count,
                           self.record_length, len(self.fields), DAYS[self.day0 + self.span],
                           self.title.encode().ljust(32))
        offset = 1
        for name, kind, width, decimals, _ in self.fields:
            head += struct.pack("<10ssBHH", name.encode(), kind.encode(), decimals, offset, width)
            offset += width
        return head.ljust(self.header_length, b"\0")

    def records(self, rng, n):
        """n records as a list of bytes: live, deleted ('X') and cleared (zeros)."""
        deleted = rng.uniform(0.002, 0.03)
        columns = [rng.choices([b"A", b"X"], [1 - deleted, deleted], k=n)]
        for _name, kind, width, decimals, maker in self.fields:
            columns.append(encode(kind, width, decimals, list(maker(rng, n, self))))
        records = [b"".join(parts) for parts in zip(*columns)]
        cleared = bytes(self.record_length)
        for _ in range(int(n * rng.uniform(0.0005, 0.002))):
            start = rng.randrange(n)
            end = min(n, start + rng.randint(1, 25))
            records[start:end] = [cleared] * (end - start)
        if n > 20 and rng.random() < 0.25:  # room the database set aside for new records
            spare = int(n * rng.uniform(0.01, 0.06))
            records[n - spare:] = [cleared] * spare
        return records


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def crlf(lines):
    return ("\r\n".join(lines) + "\r\n").encode("latin-1")


def bad_log(rng, table, records, size):
    """The log of an import into `table` that rejected some of its `records` (not cleared ones)."""
    records = [r for r in records if r[:1] != b"\0"] or [b"A"]
    when = datetime.datetime.combine(FIRST_DAY + datetime.timedelta(table.day0 + table.span),
                                     datetime.time(rng.randint(6, 20), rng.randint(0, 59)))
    lines = ["Import into %s (%s) started %s" % (table.file_name, table.title,
                                                 when.strftime("%d/%m/%Y %H:%M")), ""]
    length = rejected = read = 0
    while length < size:
        read += rng.randint(1, 400)
        rejected += 1
        text = "".join(chr(b) if 32 <= b < 127 else "." for b in rng.choice(records)).rstrip()
        entry = ["Record %d rejected: %s" % (read, rng.choice(REJECTIONS))]
        entry += ["    " + text[i:i + 100] for i in range(0, len(text), 100)]
        lines += entry
        length += sum(len(line) + 2 for line in entry)
    read += rng.randint(0, 500)
    lines += ["", "Import ended: %d records read, %d rejected" % (read, rejected)]
    return crlf(lines)


def term_list(rng):
    lines = ["; Tallyport workstations", "[Terminals]", "Count=8"]
    subnet = rng.choice((1, 10, 20))
    places = ["Front counter", "Trade counter", "Office", "Accounts", "Warehouse", "Goods in",
              "Manager", "Van desk"]
    for k, place in enumerate(places, 1):
        printer = rng.choice(("LASER1", "LASER2", "RECEIPT", "LABEL"))
        lines.append("T%d=WS%02d,%s,192.168.%d.%d,%s" % (k, k, place, subnet, 20 + k, printer))
    lines += ["", "[Options]", "LockTimeout=30", "Backup=Y",
              "LastReindex=%s" % DAYS[rng.randint(5000, 5999)].decode()]
    return crlf(lines)


def file_list(tables):
    lines = ["; Tallyport file list: number, file, title, record length, records"]
    for k, (table, count) in enumerate(tables, 1):
        lines.append("%03d %-14s %-18s %5d %8d" % (k, table.file_name, table.title,
                                                    table.record_length, count))
    return crlf(lines)


def generate(outdir, total_bytes, seed, table_count=40):
    rng = random.Random(seed)
    words = Words(random.Random(seed + 1))
    os.makedirs(outdir, exist_ok=True)

    # The .dat sizes fall geometrically from a fifth of the whole to a few KB, in random order.
    budget = total_bytes * 0.997
    weights = [0.8 ** k * rng.uniform(0.8, 1.2) for k in range(table_count - 1)]
    rng.shuffle(weights)
    kinds = [list(TABLES)[k % len(TABLES)] for k in range(table_count - 1)]
    rng.shuffle(kinds)

    # Three tables had an import that rejected records: each has a .bad log beside it.
    logged = rng.sample(range(table_count - 1), 3)

    listed, numbers = [], {}
    for k, (weight, kind) in enumerate(zip(weights, kinds)):
        numbers[kind] = numbers.get(kind, 0) + 1
        name = "%s%02d" % (kind, numbers[kind])
        table = Table(kind, name + ".dat", random.Random(rng.getrandbits(64)), words)
        size = budget * weight / sum(weights)
        count = max(1, int((size - table.header_length) // table.record_length))
        records = table.records(random.Random(rng.getrandbits(64)), count)
        write(os.path.join(outdir, table.file_name), table.header(count) + b"".join(records))
        listed.append((table, count))
        if k in logged:
            size = max(1500, int(total_bytes * rng.uniform(0.0002, 0.001)))
            write(os.path.join(outdir, name + ".bad"), bad_log(rng, table, records, size))

    empty = Table("NOTES", "ARCHIVE.dat", rng, words)
    write(os.path.join(outdir, empty.file_name), b"")
    listed.append((empty, 0))
    write(os.path.join(outdir, "TermList.cfg"), term_list(rng))
    write(os.path.join(outdir, "FileList.cfg"), file_list(listed))


def main(argv=None):
    summary, _usage, details = __doc__.split("\n\n", 2)
    parser = argparse.ArgumentParser(description=summary + "\n\n" + details,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("outdir", metavar="OUTDIR", help="the folder to fill (made if missing)")
    parser.add_argument("--total-mb", metavar="N", type=float, default=120.0,
                        help="about how many MB (10^6 bytes) to write (default 120)")
    parser.add_argument("--seed", metavar="S", type=int, default=1,
                        help="another seed gives other data (default 1)")
    args = parser.parse_args(argv)
    if args.total_mb <= 0:
        parser.error("--total-mb must be positive")
    generate(args.outdir, int(args.total_mb * 1000000), args.seed)
    return 0


if __name__ == "__main__":
    sys.exit(main())
