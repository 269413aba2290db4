/* Quillmap: a small raw-deflate decoder for pages that cannot use the browser's own.
 *
 *   const r = QuillmapInflate.inflateRaw(bytes, start, limit);
 *   // r.output: the bytes decoded (all of them, or those before the fault)
 *   // r.end:    the offset just past the last byte of the deflate data, or -1 when it never ended
 *   // r.error:  null, "data" (the data contradicts deflate's rules), "truncated" (the bytes ran
 *   //           out before the final block ended) or "size" (the output would pass `limit`
 *   //           bytes; without a limit there is none)
 *
 * The rules of validity are zlib's, so a damaged file fails here exactly where zlib would say so.
 * Plain JavaScript, no library. */
(function(global) {
"use strict";

var MAXBITS = 15;
var LENGTH_BASE = [
    3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
    31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258
];
var LENGTH_EXTRA =
    [ 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0 ];
var DIST_BASE = [
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577
];
var DIST_EXTRA = [
    0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13
];
var CODE_ORDER = [ 16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15 ];

function Fault(kind, message)
{
    this.kind = kind;
    this.message = message;
}

/* A decoding table: for every 15-bit pattern (least significant bit first, as deflate packs
 * codes) the symbol and the length of its code; length 0 marks a pattern no code begins. */
function buildTable(lengths, count, kind, table, fixedInvalidFrom)
{
    var counts = new Int32Array(MAXBITS + 1);
    var max = 0;
    for (var i = 0; i < count; i++) {
        counts[lengths[i]]++;
        if (lengths[i] > max)
            max = lengths[i];
    }
    table.fill(0);
    if (max === 0)
        return table; /* no codes at all: any use is a fault */
    var left = 1;
    for (var len = 1; len <= MAXBITS; len++) {
        left <<= 1;
        left -= counts[len];
        if (left < 0)
            throw new Fault("data", "invalid " + kind + " set (over-subscribed)");
    }
    if (left > 0 && (kind === "code lengths" || max !== 1))
        throw new Fault("data", "invalid " + kind + " set (incomplete)");
    var next = new Int32Array(MAXBITS + 2);
    var code = 0;
    counts[0] = 0;
    for (len = 1; len <= MAXBITS; len++) {
        code = (code + counts[len - 1]) << 1;
        next[len] = code;
    }
    for (var sym = 0; sym < count; sym++) {
        len = lengths[sym];
        if (!len)
            continue;
        var c = next[len]++;
        var rev = 0;
        for (var b = 0; b < len; b++) {
            rev = (rev << 1) | (c & 1);
            c >>= 1;
        }
        var entry = fixedInvalidFrom !== undefined && sym >= fixedInvalidFrom
                        ? (len | (0x7fff << 4)) /* a code the format reserves */
                        : (len | (sym << 4));
        for (var k = rev; k < (1 << MAXBITS); k += 1 << len)
            table[k] = entry;
    }
    return table;
}

var fixedLit = null;
var fixedDist = null;
function fixedTables()
{
    if (!fixedLit) {
        var l = new Uint8Array(288);
        for (var i = 0; i < 144; i++)
            l[i] = 8;
        for (; i < 256; i++)
            l[i] = 9;
        for (; i < 280; i++)
            l[i] = 7;
        for (; i < 288; i++)
            l[i] = 8;
        fixedLit = buildTable(l, 288, "literal/lengths", new Int32Array(1 << MAXBITS), 286);
        var d = new Uint8Array(32);
        for (i = 0; i < 32; i++)
            d[i] = 5;
        fixedDist = buildTable(d, 32, "distances", new Int32Array(1 << MAXBITS), 30);
    }
}

function inflateRaw(input, start, outputLimit)
{
    var pos = start || 0;
    var limit = input.length;
    var most = outputLimit === undefined ? Infinity : outputLimit;
    var bitBuf = 0;
    var bitCount = 0;
    var out = new Uint8Array(Math.min(most, Math.max(1024, (limit - pos) * 4)));
    var outLen = 0;
    /* The tables of dynamic blocks, filled anew for each. */
    var litTable = new Int32Array(1 << MAXBITS);
    var distTable = new Int32Array(1 << MAXBITS);
    var codeTable = new Int32Array(1 << MAXBITS);

    function need(n)
    {
        while (bitCount < n) {
            if (pos >= limit)
                throw new Fault("truncated", "unexpected end of file");
            bitBuf |= input[pos++] << bitCount;
            bitCount += 8;
        }
    }
    function bits(n)
    {
        need(n);
        var v = bitBuf & ((1 << n) - 1);
        bitBuf >>>= n;
        bitCount -= n;
        return v;
    }
    function decode(table)
    {
        /* Take as many bytes as there are, up to 15 bits; a code longer than what is left means
         * the data was cut. */
        while (bitCount < MAXBITS && pos < limit) {
            bitBuf |= input[pos++] << bitCount;
            bitCount += 8;
        }
        var entry = table[bitBuf & 0x7fff];
        var len = entry & 15;
        if (len === 0) {
            /* No code begins so (an incomplete or empty code): one bit tells, as in zlib. */
            if (bitCount >= 1)
                throw new Fault("data", "invalid code");
            throw new Fault("truncated", "unexpected end of file");
        }
        if (len > bitCount)
            throw new Fault("truncated", "unexpected end of file");
        bitBuf >>>= len;
        bitCount -= len;
        return entry >> 4;
    }
    function room(n)
    {
        if (outLen + n <= out.length)
            return;
        /* A small file that unpacks to a huge one is stopped before it takes the memory. */
        if (outLen + n > most)
            throw new Fault("size", "output past the limit");
        var bigger = new Uint8Array(Math.min(most, Math.max(out.length * 2, outLen + n)));
        bigger.set(out.subarray(0, outLen));
        out = bigger;
    }

    var last = 0;
    var error = null;
    var message = "";
    try {
        do {
            last = bits(1);
            var type = bits(2);
            if (type === 0) {
                /* To the byte boundary; whole bytes read ahead go back. */
                pos -= bitCount >> 3;
                bitBuf = 0;
                bitCount = 0;
                if (pos + 4 > limit) {
                    pos = limit;
                    throw new Fault("truncated", "unexpected end of file");
                }
                var len = input[pos] | (input[pos + 1] << 8);
                var nlen = input[pos + 2] | (input[pos + 3] << 8);
                pos += 4;
                if (len !== (~nlen & 0xffff))
                    throw new Fault("data", "invalid stored block lengths");
                var avail = Math.min(len, limit - pos);
                room(avail);
                out.set(input.subarray(pos, pos + avail), outLen);
                outLen += avail;
                pos += avail;
                if (avail < len)
                    throw new Fault("truncated", "unexpected end of file");
                continue;
            }
            if (type === 3)
                throw new Fault("data", "invalid block type");
            var lit, dist;
            if (type === 1) {
                fixedTables();
                lit = fixedLit;
                dist = fixedDist;
            } else {
                var nlit = bits(5) + 257;
                var ndist = bits(5) + 1;
                var ncode = bits(4) + 4;
                if (nlit > 286 || ndist > 30)
                    throw new Fault("data", "too many length or distance symbols");
                var codeLens = new Uint8Array(19);
                for (var i = 0; i < ncode; i++)
                    codeLens[CODE_ORDER[i]] = bits(3);
                buildTable(codeLens, 19, "code lengths", codeTable);
                var lens = new Uint8Array(nlit + ndist);
                var n = 0;
                while (n < nlit + ndist) {
                    var sym = decode(codeTable);
                    if (sym < 16) {
                        lens[n++] = sym;
                        continue;
                    }
                    var repeat, value = 0;
                    if (sym === 16) {
                        if (n === 0)
                            throw new Fault("data", "invalid bit length repeat");
                        value = lens[n - 1];
                        repeat = 3 + bits(2);
                    } else if (sym === 17) {
                        repeat = 3 + bits(3);
                    } else {
                        repeat = 11 + bits(7);
                    }
                    if (n + repeat > nlit + ndist)
                        throw new Fault("data", "invalid bit length repeat");
                    while (repeat--)
                        lens[n++] = value;
                }
                if (lens[256] === 0)
                    throw new Fault("data", "invalid code -- missing end-of-block");
                lit = buildTable(lens.subarray(0, nlit), nlit, "literal/lengths", litTable);
                dist = buildTable(lens.subarray(nlit), ndist, "distances", distTable);
            }
            for (;;) {
                /* The common case inline: a whole code in the bit buffer. */
                while (bitCount < MAXBITS && pos < limit) {
                    bitBuf |= input[pos++] << bitCount;
                    bitCount += 8;
                }
                var entry = lit[bitBuf & 0x7fff];
                var used = entry & 15;
                if (used !== 0 && used <= bitCount) {
                    bitBuf >>>= used;
                    bitCount -= used;
                    sym = entry >> 4;
                } else {
                    sym = decode(lit);
                }
                if (sym < 256) {
                    if (outLen === out.length)
                        room(1);
                    out[outLen++] = sym;
                    continue;
                }
                if (sym === 256)
                    break;
                sym -= 257;
                if (sym >= 29)
                    throw new Fault("data", "invalid literal/length code");
                var length = LENGTH_BASE[sym] + bits(LENGTH_EXTRA[sym]);
                var dsym = decode(dist);
                if (dsym >= 30)
                    throw new Fault("data", "invalid distance code");
                var distance = DIST_BASE[dsym] + bits(DIST_EXTRA[dsym]);
                if (distance > outLen)
                    throw new Fault("data", "invalid distance too far back");
                if (outLen + length > out.length)
                    room(length);
                var from = outLen - distance;
                for (var k = 0; k < length; k++)
                    out[outLen++] = out[from + k];
            }
        } while (!last);
    } catch (e) {
        if (!(e instanceof Fault))
            throw e;
        error = e.kind;
        message = e.message;
    }
    /* Whole bytes taken ahead of need go back: the data ends in the byte of its last bit. */
    var end = -1;
    if (!error)
        end = pos - (bitCount >> 3);
    return {output : out.subarray(0, outLen), end : end, error : error, message : message};
}

global.QuillmapInflate = {
    inflateRaw : inflateRaw
};
})(typeof window !== "undefined" ? window : this);
