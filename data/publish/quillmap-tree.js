/* Quillmap: shows a published tree (.qmk) in a web page.
 *
 * The page names the tree and where a double-clicked node's URL opens:
 *   <div id="quillmap" data-tree="My Tree.qmk" data-target="_self"></div>
 *   <script src="quillmap-tree.js"></script>
 * The script reads nothing but that file. It lays the tree out in the hyperbolic plane (the
 * Poincare disk) on a canvas: a click brings a node to the centre, a drag moves the tree under
 * the pointer, a double-click opens the node's URL. Where the browser will not read the file (a
 * page opened from the disk), the page offers a file picker instead.
 *
 * The container is inflated by the browser (DecompressionStream), or by quillmap-inflate.js when
 * a page loads that first. Plain JavaScript, no library.
 *
 * For scripts of the page:
 *   Quillmap.readContainer(bytes, {inflate: "native" | "script", limit: bytes}) -> Promise of
 *     the tree, or a rejection with a QuillmapError {id, message}; a payload that would unpack
 *     past the limit (by default readLimit(bytes.length)) is refused with id "size"
 *   Quillmap.views: the shown trees; view.ready, view.nodePoint(index), view.centreNode(index),
 *     view.centredNode(), view.idle() */
(function(global) {
"use strict";

/* ---- messages ---- */

var MESSAGES = {
    121 : "Invalid ARV file",
    122 : "Invalid data - %s found in the ARV file.",
    123 : "Invalid Link - %s found.",
    126 : "File Reading Error. Error Code - %ld. ",
    127 : "Invalid Node Id.",
    172 : "Sorry, this file format is no longer supported.",
    173 : "To open this file, you will have to upgrade to the latest version of this program."
};

function QuillmapError(id, detail)
{
    this.id = id;
    if (id === "size") {
        this.limit = detail;
        this.message = "The tree unpacks to more than " + megabytes(detail) +
                       ", far more than a tree file of its size holds: it is not shown.";
        return;
    }
    this.message =
        (MESSAGES[id] || "Error %s").replace(/%s|%ld/, detail === undefined ? "" : detail);
}

function megabytes(bytes)
{
    return Math.round(bytes / 1048576) + " MB";
}

/* How far a file of `size` bytes may unpack. Real trees unpack to 5 to 15 times their file's
 * size; deflate allows about 1000, which a file made to exhaust the browser's memory uses. The
 * floor keeps small files clear of the ratio, the cap bounds every file. */
var UNPACK_RATIO = 50;
var UNPACK_FLOOR = 32 * 1048576;
var UNPACK_CAP = 512 * 1048576;
function readLimit(size)
{
    return Math.min(UNPACK_CAP, Math.max(UNPACK_FLOOR, UNPACK_RATIO * size));
}
QuillmapError.prototype.toString = function() {
    return this.message;
};

/* ---- the container: plain header, keystream, gzip members ---- */

var KEY = "Yfeuk bvswoa podbs rzycy kwclam dqdx jgx ikv eyug bmta yhswley, lzt aao rzewvn " +
          "zfbrct them slowly.  NOBODY KNOWS WHY HE DOES THIS, BUT THE VILLAGE CHILDREN LOVE TO " +
          "WATCH HIM.";
var TAG = "QMK02";
var HEADER_SIZE = 12;
/* zlib's numbers for the container's error states, as the reader's messages show them. */
var DATA_ERROR = -3;
var TRUNCATED = -5;

function descramble(bytes, seed)
{
    var key = new Uint8Array(KEY.length);
    for (var i = 0; i < KEY.length; i++)
        key[i] = KEY.charCodeAt(i);
    var k = 0;
    var x = seed >>> 0;
    for (i = HEADER_SIZE; i < bytes.length; i++) {
        var b = bytes[i] ^ key[k];
        if (++k === key.length)
            k = 0;
        x = (Math.imul(x, 214013) + 2531011) >>> 0;
        bytes[i] = b ^ ((x >>> 16) & 0xff);
    }
}

var CRC_TABLE = null;
function crc32(bytes)
{
    if (!CRC_TABLE) {
        CRC_TABLE = new Int32Array(256);
        for (var n = 0; n < 256; n++) {
            var c = n;
            for (var k = 0; k < 8; k++)
                c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
            CRC_TABLE[n] = c;
        }
    }
    var crc = -1;
    for (var i = 0; i < bytes.length; i++)
        crc = CRC_TABLE[(crc ^ bytes[i]) & 0xff] ^ (crc >>> 8);
    return (crc ^ -1) >>> 0;
}

/* The version a file's first bytes claim: 0 unless they begin 18 9C 01 00 "QMK", else the
 * number after "QMK". */
function probeVersion(bytes)
{
    var prefix = [ 0x18, 0x9c, 0x01, 0x00, 0x51, 0x4d, 0x4b ];
    if (bytes.length < HEADER_SIZE)
        return 0;
    for (var i = 0; i < prefix.length; i++)
        if (bytes[i] !== prefix[i])
            return 0;
    var version = 0;
    for (i = 7; i < HEADER_SIZE && bytes[i] >= 0x30 && bytes[i] <= 0x39; i++)
        version = version * 10 + (bytes[i] - 0x30);
    return version;
}

function hasPlainHeader(bytes)
{
    if (bytes.length < HEADER_SIZE)
        return false;
    if (bytes[0] !== 0x18 || bytes[1] !== 0x9c || bytes[2] !== 1 || bytes[3] !== 0)
        return false;
    for (var i = 0; i < TAG.length; i++)
        if (bytes[4 + i] !== TAG.charCodeAt(i))
            return false;
    return bytes[9] === 0;
}

/* The DecompressionStream, fed in pieces. Output is taken after every piece, so what was
 * decoded before a fault is kept. `pieceAt(pos)` sizes the piece that starts at pos. Answers
 * the output, where a write failed (-1 when none did) and whether the stream closed cleanly. */
async function nativeRun(input, start, stop, pieceAt, close, limit)
{
    var stream = new DecompressionStream("deflate-raw");
    var writer = stream.writable.getWriter();
    var reader = stream.readable.getReader();
    var parts = [];
    var size = 0;
    var tooBig = false;
    var pending = reader.read();
    pending.catch(function() {});
    var EMPTY = {};
    function keep(value)
    {
        size += value.length;
        if (size > limit) {
            tooBig = true;
            parts = [];
            throw new Error("past the limit");
        }
        parts.push(value);
    }
    async function drain()
    {
        for (;;) {
            var r = await Promise.race([ pending, Promise.resolve(EMPTY) ]);
            if (r === EMPTY || r.done)
                return;
            keep(r.value);
            pending = reader.read();
            pending.catch(function() {});
        }
    }
    var failedAt = -1;
    var closed = false;
    var pos = start;
    try {
        while (pos < stop) {
            var n = Math.min(pieceAt(pos), stop - pos);
            await writer.write(input.slice(pos, pos + n));
            pos += n;
            await drain();
        }
    } catch (e) {
        failedAt = pos;
    }
    if (tooBig) {
        writer.abort().catch(function() {});
        reader.cancel().catch(function() {});
        return {output : new Uint8Array(0), failedAt : -1, closed : false, tooBig : true};
    }
    if (failedAt >= 0) {
        try {
            var last = await pending;
            if (!last.done)
                keep(last.value);
        } catch (e) { /* the fault ended the stream */
        }
    } else if (close) {
        try {
            await writer.close();
            closed = true;
        } catch (e) { /* cut short */
        }
        try {
            for (;;) {
                var r = await pending;
                if (r.done)
                    break;
                keep(r.value);
                pending = reader.read();
                pending.catch(function() {});
            }
        } catch (e) { /* the fault ended the stream */
        }
    } else {
        writer.abort().catch(function() {});
    }
    if (tooBig) {
        reader.cancel().catch(function() {});
        return {output : new Uint8Array(0), failedAt : -1, closed : false, tooBig : true};
    }
    return {output : concat(parts), failedAt : failedAt, closed : closed};
}

/* Raw deflate by the browser, in the shape of quillmap-inflate.js's answer: output, the end of
 * the deflate data (-1 when it never ended) and the fault ("data", "truncated" or null). The
 * browser tells neither where the data ended nor which fault stopped it, so both are found by
 * feeding it: a write fails on the first byte after the end or on a damaged one. */
var NATIVE_PIECE = 16384;
async function nativeInflate(input, start, limit)
{
    var len = input.length;
    var big = function() { return 1 << 16; };
    var SIZE = {output : new Uint8Array(0), end : -1, error : "size"};
    /* The usual file: one member whose data runs to the 8-byte trailer. The browser unpacks
     * all of a piece before the script sees any of it, so pieces stay small: a file made to
     * unpack a thousandfold stops within a piece's output of the limit. */
    if (len - 8 > start) {
        var whole = await nativeRun(input, start, len - 8, function() { return NATIVE_PIECE; },
                                    true, limit);
        if (whole.tooBig)
            return SIZE;
        if (whole.failedAt < 0 && whole.closed)
            return {output : whole.output, end : len - 8, error : null};
        /* Else found below, piece by piece. */
    }
    var first = await nativeRun(input, start, len, function() { return 4096; }, true, limit);
    if (first.tooBig)
        return SIZE;
    if (first.failedAt < 0) {
        if (first.closed)
            return {output : first.output, end : len, error : null};
        return {output : first.output, end : -1, error : "truncated"};
    }
    /* The failing piece, byte by byte. */
    var from = first.failedAt;
    var fine = await nativeRun(
        input, start, len, function(pos) { return pos < from ? Math.min(1 << 16, from - pos) : 1; },
        false, limit);
    if (fine.tooBig)
        return SIZE;
    var at = fine.failedAt < 0 ? len : fine.failedAt;
    /* Did the data simply end before that byte? */
    var ended = await nativeRun(input, start, at, big, true, limit);
    if (ended.tooBig)
        return SIZE;
    if (ended.failedAt < 0 && ended.closed)
        return {output : ended.output, end : at, error : null};
    return {output : fine.output, end : -1, error : "data"};
}

function scriptInflate(input, start, limit)
{
    if (!global.QuillmapInflate)
        throw new Error("quillmap-inflate.js is not loaded");
    return global.QuillmapInflate.inflateRaw(input, start, limit);
}

function concat(parts)
{
    if (parts.length === 1)
        return parts[0];
    var size = 0;
    for (var i = 0; i < parts.length; i++)
        size += parts[i].length;
    var out = new Uint8Array(size);
    var at = 0;
    for (i = 0; i < parts.length; i++) {
        out.set(parts[i], at);
        at += parts[i].length;
    }
    return out;
}

/* The payload of a container and the error state the stream ends in (0, DATA_ERROR or
 * TRUNCATED). A file that is no container of this version is refused with its message. */
async function openContainer(file, inflater, limit)
{
    if (!hasPlainHeader(file)) {
        var version = probeVersion(file);
        if (version === 1)
            throw new QuillmapError(172);
        if (version > 2)
            throw new QuillmapError(173);
        throw new QuillmapError(121);
    }
    var bytes = new Uint8Array(file);
    descramble(bytes, bytes[10] | (bytes[11] << 8));
    var parts = [];
    var pos = HEADER_SIZE;
    var first = true;
    var status = 0;
    var unpacked = 0;
    for (;;) {
        /* A gzip member's header. */
        if (bytes.length - pos < 2) {
            if (first)
                status = TRUNCATED;
            break;
        }
        if (bytes[pos] !== 0x1f || bytes[pos + 1] !== 0x8b) {
            /* No gzip: the first member's bytes are the payload as they stand; after a member,
             * anything else is ignored. */
            if (first)
                parts.push(bytes.subarray(pos));
            break;
        }
        var header = gzipHeader(bytes, pos + 2);
        if (header.status) {
            status = header.status;
            break;
        }
        var r = await inflater(bytes, header.end, limit - unpacked);
        if (r.error === "size")
            throw new QuillmapError("size", limit);
        unpacked += r.output.length;
        parts.push(r.output);
        if (r.error) {
            status = r.error === "data" ? DATA_ERROR : TRUNCATED;
            break;
        }
        pos = r.end;
        if (bytes.length - pos < 4) {
            status = TRUNCATED;
            break;
        }
        var stored = (bytes[pos] | (bytes[pos + 1] << 8) | (bytes[pos + 2] << 16) |
                      (bytes[pos + 3] << 24)) >>>
                     0;
        if (stored !== crc32(r.output)) {
            status = DATA_ERROR;
            break;
        }
        /* The length is not checked: the CRC-32 vouched for the data. */
        pos = Math.min(bytes.length, pos + 8);
        first = false;
    }
    return {payload : concat(parts), status : status};
}

/* The rest of a gzip header from its method byte on; answers where the deflate data begins. */
function gzipHeader(bytes, pos)
{
    var len = bytes.length;
    if (len - pos < 2)
        return {status : TRUNCATED};
    var flags = bytes[pos + 1];
    if (bytes[pos] !== 8 || flags & 0xe0)
        return {status : DATA_ERROR};
    /* Time, extra flags and operating system. */
    if (len - pos < 8)
        return {status : TRUNCATED};
    pos += 8;
    if (flags & 4) {
        if (len - pos < 2)
            return {status : TRUNCATED};
        pos += 2 + (bytes[pos] | (bytes[pos + 1] << 8));
        if (pos > len)
            return {status : TRUNCATED};
    }
    for (var flag = 8; flag <= 16; flag <<= 1) {
        if (!(flags & flag))
            continue;
        while (pos < len && bytes[pos] !== 0)
            pos++;
        if (pos >= len)
            return {status : TRUNCATED};
        pos++;
    }
    if (flags & 2) {
        pos += 2;
        if (pos > len)
            return {status : TRUNCATED};
    }
    return {status : 0, end : pos};
}

/* ---- numbers as the C library reads them, with a 32-bit long ---- */

/* The C library's white space: blank, tab, line feed, vertical tab, form feed, return. */
function isSpace(c)
{
    return c === 32 || (c >= 9 && c <= 13);
}

function parseLong(text, base)
{
    var s = text;
    var i = 0;
    while (i < s.length && isSpace(s.charCodeAt(i)))
        i++;
    var negative = false;
    if (s[i] === "+" || s[i] === "-")
        negative = s[i++] === "-";
    var hexPrefix = s[i] === "0" && (s[i + 1] === "x" || s[i + 1] === "X");
    if (base === 0)
        base = hexPrefix ? 16 : s[i] === "0" ? 8 : 10;
    if (base === 16 && hexPrefix && digit(s.charCodeAt(i + 2)) < 16)
        i += 2;
    var value = 0;
    var any = false;
    for (; i < s.length; i++) {
        var d = digit(s.charCodeAt(i));
        if (d >= base)
            break;
        any = true;
        value = value * base + d;
        if (value > 4294967296)
            value = 4294967296; /* past any 32-bit value */
    }
    if (!any)
        return null;
    if (negative)
        return value > 2147483648 ? -2147483648 : -value;
    return value > 2147483647 ? 2147483647 : value;
}

function digit(c)
{
    if (c >= 48 && c <= 57)
        return c - 48;
    if (c >= 97 && c <= 122)
        return c - 87;
    if (c >= 65 && c <= 90)
        return c - 55;
    return 99;
}

var REAL = /^[ \t\n\v\f\r]*([+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?)/;
function parseReal(text)
{
    var m = REAL.exec(text);
    return m ? parseFloat(m[1]) : null;
}

/* An RRGGBB field as the colour value the reader stores (red in the low byte). */
function parseColour(text)
{
    var rgb = parseLong(text, 16);
    rgb = rgb === null ? 0 : rgb >>> 0;
    return (((rgb >>> 16) & 0xff) | (rgb & 0xff00) | ((rgb & 0xff) << 16)) >>> 0;
}

function unescapeText(text)
{
    if (text.indexOf("&") < 0)
        return text;
    return text.replace(/&comma|&crlf/g, function(m) { return m === "&comma" ? "," : "\r\n"; });
}

/* ---- the payload: image records, then the tree's text ---- */

var CP1252 = [
    0x20ac, 0x81,   0x201a, 0x192,  0x201e, 0x2026, 0x2020, 0x2021, 0x2c6,  0x2030, 0x160,
    0x2039, 0x152,  0x8d,   0x17d,  0x8f,   0x90,   0x2018, 0x2019, 0x201c, 0x201d, 0x2022,
    0x2013, 0x2014, 0x2dc,  0x2122, 0x161,  0x203a, 0x153,  0x9d,   0x17e,  0x178
];

var decoder = null;
try {
    decoder = new TextDecoder("windows-1252");
} catch (e) { /* decoded below */
}

/* Bytes of the code page as text: one character per byte, so offsets stay the same. */
function ansiText(bytes, from, to)
{
    if (decoder)
        return decoder.decode(bytes.subarray(from, to));
    var out = "";
    var run = from;
    for (var i = from; i < to; i++) {
        var b = bytes[i];
        if (b < 0x80)
            continue;
        out += latin(bytes, run, i) + String.fromCharCode(b < 0xa0 ? CP1252[b - 0x80] : b);
        run = i + 1;
    }
    return out + latin(bytes, run, to);
}
function latin(bytes, from, to)
{
    var out = "";
    for (var i = from; i < to; i += 8192)
        out += String.fromCharCode.apply(null, bytes.subarray(i, Math.min(to, i + 8192)));
    return out;
}

function u32(bytes, at)
{
    return (bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (bytes[at + 3] << 24)) >>> 0;
}

/* Bytes of UTF-16LE as text; an odd last byte is no character. */
var utf16Decoder = null;
try {
    utf16Decoder = new TextDecoder("utf-16le");
} catch (e) { /* decoded below */
}
function utf16Text(bytes, from, to)
{
    to = from + ((to - from) & ~1);
    if (utf16Decoder)
        return utf16Decoder.decode(bytes.subarray(from, to));
    var out = "";
    for (var i = from; i < to; i += 16384) {
        var units = [];
        for (var j = i; j < Math.min(to, i + 16384); j += 2)
            units.push(bytes[j] | (bytes[j + 1] << 8));
        out += String.fromCharCode.apply(null, units);
    }
    return out;
}

/* A payload written in UTF-16 begins with the byte-order mark FF FE, before its first record;
 * its tree text is UTF-16LE, which may carry the mark again. */
function hasByteOrderMark(bytes, at)
{
    return bytes.length - at >= 2 && bytes[at] === 0xff && bytes[at + 1] === 0xfe;
}

/* Reads the image records from `pos`; answers the offset of the tree's text. */
function readRecords(payload, status, images, pos)
{
    var size = payload.length;
    function fail(id)
    {
        throw new QuillmapError(id);
    }
    function cut()
    {
        throw new QuillmapError(126, String(status !== 0 ? status : DATA_ERROR));
    }
    for (;;) {
        if (size - pos < 4)
            fail(121);
        var type = u32(payload, pos);
        pos += 4;
        if (type === 1)
            return pos;
        if (type !== 3)
            fail(173);
        if (size - pos < 4)
            fail(121);
        var nameBytes = u32(payload, pos);
        pos += 4;
        if (nameBytes < 2 || nameBytes % 2 || nameBytes > 1 << 20)
            fail(121);
        if (size - pos < nameBytes)
            fail(121);
        if (payload[pos + nameBytes - 2] || payload[pos + nameBytes - 1])
            fail(121);
        var name = "";
        for (var i = 0; i + 1 < nameBytes; i += 2) {
            var unit = payload[pos + i] | (payload[pos + i + 1] << 8);
            if (!unit)
                break;
            name += String.fromCharCode(unit);
        }
        pos += nameBytes;
        if (size - pos < 4)
            fail(121);
        var dataBytes = u32(payload, pos);
        pos += 4;
        if (size - pos < dataBytes)
            cut();
        images.push({name : name, bytes : payload.slice(pos, pos + dataBytes)});
        pos += dataBytes;
    }
}

/* The tree's lines, as the module's line stream gives them: a line ends at LF, a CR before it
 * goes; a stream that failed fails the line it cuts. */
function Lines(bytes, from, status, wide)
{
    this.text = wide ? utf16Text(bytes, from, bytes.length) : ansiText(bytes, from, bytes.length);
    this.pos = 0;
    this.status = status;
    this.failed = false;
    this.peeked = null;
    this.number = 0;
}
var LINE = 1, END = 2, ERROR = 3;
Lines.prototype.read = function() {
    if (this.failed)
        return {s : ERROR};
    var t = this.text;
    if (this.pos >= t.length) {
        if (this.status) {
            this.failed = true;
            return {s : ERROR};
        }
        return {s : END};
    }
    var lf = t.indexOf("\n", this.pos);
    if (lf < 0) {
        if (this.status) {
            this.failed = true;
            return {s : ERROR};
        }
        var line = t.slice(this.pos);
        this.pos = t.length;
        return {s : LINE, text : line};
    }
    var to = lf > this.pos && t.charCodeAt(lf - 1) === 13 ? lf - 1 : lf;
    line = t.slice(this.pos, to);
    this.pos = lf + 1;
    return {s : LINE, text : line};
};
/* An empty line at the very end is no line. */
Lines.prototype.next = function() {
    var r;
    if (this.peeked) {
        r = this.peeked;
        this.peeked = null;
    } else {
        r = this.read();
    }
    if (r.s !== LINE)
        return r;
    this.number++;
    if (r.text === "") {
        var p = this.read();
        if (p.s === END)
            return p;
        this.peeked = p;
    }
    return r;
};

/* The fields of a line in turn; null past the last. */
function Fields(line)
{
    this.line = line;
    this.at = 0;
}
Fields.prototype.next = function() {
    var at = this.at;
    if (at < 0)
        return null;
    var line = this.line;
    var comma = line.indexOf(",", at);
    if (comma < 0) {
        this.at = -1;
        return at === 0 ? line : line.slice(at);
    }
    this.at = comma + 1;
    return comma === at ? "" : line.slice(at, comma);
};

function readFont(value)
{
    var f = new Fields(value);
    var font = {};
    var field = f.next();
    if (field)
        font.Name = unescapeText(field);
    var v;
    if ((field = f.next()) !== null && (v = parseReal(field)) !== null)
        font.Size = Math.round(v * 10000) / 10000;
    ["Bold", "Italic", "Underline", "Strikethrough"].forEach(function(name) {
        if ((field = f.next()) !== null && (v = parseLong(field, 0)) !== null)
            font[name] = v !== 0;
    });
    if ((field = f.next()) !== null && (v = parseLong(field, 0)) !== null)
        font.Weight = v << 16 >> 16;
    if ((field = f.next()) !== null && (v = parseLong(field, 0)) !== null)
        font.Charset = v << 16 >> 16;
    return font;
}

function readGlobal(line, tree)
{
    var eq = line.indexOf("=");
    var key = unescapeText(eq < 0 ? line : line.slice(0, eq));
    var value = eq < 0 ? "" : line.slice(eq + 1);
    var g = tree.globals;
    var f = new Fields(value);
    var field, v;
    function take(name, parse)
    {
        if ((field = f.next()) !== null && (v = parse(field)) !== null)
            g[name] = v;
    }
    function colour(name)
    {
        if ((field = f.next()) !== null && field !== "")
            g[name] = parseColour(field);
    }
    var hex = function(t) { return parseLong(t, 16); };
    var int = function(t) { return parseLong(t, 0); };
    var flag = function(t) {
        var n = parseLong(t, 0);
        return n === null ? null : n !== 0;
    };
    if (key === "colormap") {
        while ((field = f.next()) !== null)
            tree.colours.push(parseColour(field));
    } else if (key === "basecontenturl") {
        var url = unescapeText(value);
        if (url)
            tree.baseContentUrl = url;
    } else if (key === "layoutprops") {
        take("StretchFactor", parseReal);
        take("LayoutFirstToLast", flag);
        take("LayoutStyle", hex);
        take("LayoutFraction", parseReal);
        take("LayoutOrientation", parseReal);
    } else if (key === "paintprops") {
        take("Style", hex);
        colour("BackColor");
        take("QuantityStyle", hex);
        take("LinkShape", hex);
        take("NodeArrangement", hex);
        take("ShowNodeArea", flag);
        take("TextToDisplay", hex);
        take("TextSizeMode", int);
        take(g.TextSizeMode === 1 ? "NChars" : "MaxChars", int);
        ["RootMarkerColor", "CaptionColor", "HighlightColor", "SpotlightColor"].forEach(colour);
    } else if (key === "defaultprops") {
        colour("FillColor");
        colour("ForeColor");
        colour("LinkColor");
        if ((field = f.next()) !== null && (v = parseLong(field, 0)) !== null) {
            g.LinkStyle = v ? 0 : 1;
            if (v)
                g.LinkThickness = v;
        }
        colour("QuantityColor");
    } else if (key === "caption") {
        var caption = unescapeText(value);
        if (caption)
            g.Caption = caption;
    } else if (key === "captionfont") {
        g.CaptionFont = readFont(value);
    } else if (key === "textfont") {
        g.Font = readFont(value);
    } else {
        throw new QuillmapError(122, key);
    }
}

function readTree(lines)
{
    var tree = {
        globals : {},
        colours : [],
        baseContentUrl : "",
        records : [],
        links : [],
        externals : [],
        images : []
    };
    function next(atEndOk)
    {
        var r = lines.next();
        if (r.s === LINE)
            return r.text;
        if (r.s === END) {
            if (atEndOk)
                return null;
            throw new QuillmapError(121);
        }
        throw new QuillmapError(126, String(lines.status));
    }
    var line = next(false);
    if (!line.startsWith("ARV=1.0"))
        throw new QuillmapError(121);
    while (!(line = next(false)).startsWith("[nodes]"))
        readGlobal(line, tree);
    while (!(line = next(false)).startsWith("[links]"))
        tree.records.push(readNode(line, tree));
    while (!(line = next(false)).startsWith("[externalnodes]"))
        tree.links.push(readLink(line, tree));
    while ((line = next(true)) !== null)
        tree.externals.push(readExternal(line, tree));
    return tree;
}

function colourAt(field, tree)
{
    var index = parseLong(field, 0);
    if (index === null || index < 0 || index >= tree.colours.length)
        return null;
    return tree.colours[index];
}

/* A field's text, or the default when the field is missing or empty. */
function textField(f, otherwise)
{
    var field = f.next();
    return field ? unescapeText(field) : otherwise;
}

/* A field's colour by its index in the colour map, or null. */
function colourField(f, tree)
{
    var field = f.next();
    return field === null ? null : colourAt(field, tree);
}

function readNode(line, tree)
{
    var f = new Fields(line);
    var text = textField(f, "");
    var toolTip = textField(f, "");
    var tag = textField(f, "");
    var fill = colourField(f, tree);
    var field = f.next();
    var quantity = field === null ? null : parseReal(field);
    return {
        Text : text,
        ToolTipText : toolTip,
        Tag : tag,
        FillColor : fill,
        QuantityValue : quantity === null ? 0 : quantity,
        Thumbnail : textField(f, null),
        Icon : textField(f, null),
        TextColor : colourField(f, tree),
        QuantityColor : colourField(f, tree),
        Text2 : textField(f, ""),
        ClientNodeData : textField(f, null),
        index : -1,
        record : -1,
        links : null,
        external : null
    };
}

function nodeAt(field, tree)
{
    var index = field === null ? null : parseLong(field, 0);
    if (index === null || index < 0 || index >= tree.records.length)
        return -1;
    return index;
}

function readLink(line, tree)
{
    var f = new Fields(line);
    var parent = nodeAt(f.next(), tree);
    var child = nodeAt(f.next(), tree);
    if (parent < 0 || child < 0)
        throw new QuillmapError(123, line);
    var link = {
        parent : parent,
        child : child,
        LinkColor : null,
        LinkStyle : null,
        LinkThickness : null,
        ClientLinkData : null
    };
    var field, v;
    if ((field = f.next()) !== null && (v = colourAt(field, tree)) !== null)
        link.LinkColor = v;
    if ((field = f.next()) !== null && (v = parseLong(field, 0)) !== null) {
        link.LinkStyle = v ? 0 : 1;
        if (v)
            link.LinkThickness = v;
    }
    if ((field = f.next()) !== null && field !== "")
        link.ClientLinkData = unescapeText(field);
    return link;
}

function readExternal(line, tree)
{
    var f = new Fields(line);
    var node = nodeAt(f.next(), tree);
    if (node < 0)
        throw new QuillmapError(127);
    var field = f.next();
    var url = field ? unescapeText(field) : "";
    var flags = 0;
    if ((field = f.next()) !== null)
        flags = parseLong(field, 0) || 0;
    return {node : node, ExternalURL : url, ExternalFlags : flags};
}

/* The tree as the control holds it after the read: the nodes that links reach from the first
 * record, breadth first, children in the order of their links. */
function shape(tree)
{
    var count = tree.records.length;
    var links = tree.links;
    /* Each node's links in file order, as chains through the link list. */
    var first = new Int32Array(count).fill(-1);
    var last = new Int32Array(count).fill(-1);
    var next = new Int32Array(links.length).fill(-1);
    var childCount = new Int32Array(count);
    var i, j;
    for (j = 0; j < links.length; j++) {
        var p = links[j].parent;
        if (first[p] < 0)
            first[p] = j;
        else
            next[last[p]] = j;
        last[p] = j;
        childCount[p]++;
    }
    var order = new Int32Array(count);
    var size = 1;
    var place = new Int32Array(count).fill(-1);
    place[0] = 0;
    for (i = 0; i < size; i++) {
        for (j = first[order[i]]; j >= 0; j = next[j]) {
            var c = links[j].child;
            if (place[c] < 0) {
                place[c] = size;
                order[size++] = c;
            }
        }
    }
    tree.orphans = count - size;
    var none = [];
    var nodes = new Array(size);
    for (i = 0; i < size; i++) {
        var record = order[i];
        var node = tree.records[record];
        node.index = i;
        node.record = record;
        var own = none;
        if (childCount[record]) {
            own = new Array(childCount[record]);
            var k = 0;
            for (j = first[record]; j >= 0; j = next[j]) {
                links[j].child = place[links[j].child];
                own[k++] = links[j];
            }
        }
        node.links = own;
        nodes[i] = node;
    }
    tree.nodes = nodes;
    tree.externals.forEach(function(e) {
        if (place[e.node] >= 0)
            nodes[place[e.node]].external = e;
    });
    return tree;
}

/* Reads a container's bytes into a tree; rejects with a QuillmapError. */
async function readContainer(file, options)
{
    var how = (options && options.inflate) || (global.QuillmapInflate ? "script" : "native");
    var inflater = how === "script"
                       ? function(b, s, l) { return Promise.resolve(scriptInflate(b, s, l)); }
                       : nativeInflate;
    if (how === "native" && typeof DecompressionStream === "undefined")
        throw new Error("This browser cannot unpack the tree: open the page made for older " +
                        "browsers, which does that itself.");
    var bytes = file instanceof Uint8Array ? file : new Uint8Array(file);
    var limit = options && options.limit !== undefined ? options.limit : readLimit(bytes.length);
    var opened = await openContainer(bytes, inflater, limit);
    var images = [];
    var payload = opened.payload;
    var wide = hasByteOrderMark(payload, 0);
    var textAt = readRecords(payload, opened.status, images, wide ? 2 : 0);
    if (hasByteOrderMark(payload, textAt)) {
        wide = true;
        textAt += 2;
    }
    var tree = readTree(new Lines(payload, textAt, opened.status, wide));
    tree.images = images;
    return shape(tree);
}

/* What the tree holds, as plain data: globals, nodes breadth first with their links, external
 * nodes and image records (names and sizes). */
function project(tree)
{
    var globals = Object.assign({}, tree.globals);
    if (tree.baseContentUrl)
        globals.BaseContentURL = tree.baseContentUrl;
    return {
        globals : globals,
        nodes : tree.nodes.map(function(n) {
            return {
                Text : n.Text,
                ToolTipText : n.ToolTipText,
                Tag : n.Tag,
                Text2 : n.Text2,
                ClientNodeData : n.ClientNodeData,
                FillColor : n.FillColor,
                TextColor : n.TextColor,
                QuantityColor : n.QuantityColor,
                QuantityValue : n.QuantityValue,
                Thumbnail : n.Thumbnail,
                Icon : n.Icon,
                links : n.links.map(function(l) {
                    return {
                        child : l.child,
                        LinkColor : l.LinkColor,
                        LinkStyle : l.LinkStyle,
                        LinkThickness : l.LinkThickness,
                        ClientLinkData : l.ClientLinkData
                    };
                })
            };
        }),
        externals : tree.nodes.filter(function(n) { return n.external; }).map(function(n) {
            return {
                node : n.index,
                ExternalURL : n.external.ExternalURL,
                ExternalFlags : n.external.ExternalFlags
            };
        }),
        images : tree.images.map(function(i) { return {name : i.name, size : i.bytes.length}; })
    };
}

/* ---- the hyperbolic plane: points of the unit disk, maps as Moebius transformations ---- */

/* z -> (a z + b) / (conj(b) z + conj(a)), with |a| > |b|: a map of the disk onto itself. */
function Moebius(ar, ai, br, bi)
{
    this.ar = ar;
    this.ai = ai;
    this.br = br;
    this.bi = bi;
}
Moebius.identity = function() {
    return new Moebius(1, 0, 0, 0);
};
/* The map that moves point (x, y) to the centre. */
Moebius.toCentre = function(x, y) {
    return new Moebius(1, 0, -x, -y);
};
Moebius.prototype.apply = function(x, y) {
    var nr = this.ar * x - this.ai * y + this.br;
    var ni = this.ar * y + this.ai * x + this.bi;
    var dr = this.br * x + this.bi * y + this.ar;
    var di = this.br * y - this.bi * x - this.ai;
    var d = dr * dr + di * di;
    return [ (nr * dr + ni * di) / d, (ni * dr - nr * di) / d ];
};
/* this after other. */
Moebius.prototype.after = function(o) {
    var ar = this.ar * o.ar - this.ai * o.ai + this.br * o.br + this.bi * o.bi;
    var ai = this.ar * o.ai + this.ai * o.ar + this.bi * o.br - this.br * o.bi;
    var br = this.ar * o.br - this.ai * o.bi + this.br * o.ar + this.bi * o.ai;
    var bi = this.ar * o.bi + this.ai * o.br + this.bi * o.ar - this.br * o.ai;
    var s = Math.sqrt(ar * ar + ai * ai - br * br - bi * bi) || 1;
    return new Moebius(ar / s, ai / s, br / s, bi / s);
};

/* Places every node: the root at the centre, the children of each node spread over its wedge
 * at one hyperbolic step from it. A wedge seen from a child opens wide again, which gives the
 * plane its room. Each node has its own frame, a map of the disk that takes the node to the
 * centre's place; frames are kept as four numbers each, so a large tree costs no object per
 * node. Answers x and y arrays by node index. */
function layout(tree)
{
    var count = tree.nodes.length;
    var xs = new Float64Array(count);
    var ys = new Float64Array(count);
    var parentOf = new Int32Array(count).fill(-1);
    /* Breadth first: the children a node places stand together in `order`. */
    var order = new Int32Array(count);
    var kidsFrom = new Int32Array(count);
    var kidCount = new Int32Array(count);
    var placed = new Uint8Array(count);
    var size = 1;
    placed[0] = 1;
    var i, k;
    for (i = 0; i < size; i++) {
        var n = order[i];
        var links = tree.nodes[n].links;
        kidsFrom[n] = size;
        for (k = 0; k < links.length; k++) {
            var c = links[k].child;
            if (!placed[c]) {
                placed[c] = 1;
                parentOf[c] = n;
                order[size++] = c;
            }
        }
        kidCount[n] = size - kidsFrom[n];
    }
    /* Frame of node n: z -> (a z + b) / (conj(b) z + conj(a)). */
    var far = new Float64Array(count), fai = new Float64Array(count);
    var fbr = new Float64Array(count), fbi = new Float64Array(count);
    var dirs = new Float64Array(count);
    var halves = new Float64Array(count);
    far[0] = 1;
    dirs[0] = Math.PI;
    halves[0] = Math.PI;
    for (i = 0; i < size; i++) {
        n = order[i];
        var m = kidCount[n];
        if (!m)
            continue;
        var half = halves[n];
        /* Far enough out that each child has its room on the circle through them: the circle's
         * length grows as sinh of the distance. */
        var distance = Math.max(0.9, Math.asinh((SPACING * m) / (2 * half)));
        var step = Math.min(0.97, Math.tanh(distance / 2));
        var full = half >= Math.PI * 0.999;
        var w = half / m;
        for (k = 0; k < m; k++) {
            var a = full ? dirs[n] + (2 * Math.PI * (k + 0.5)) / m
                         : dirs[n] - half + (2 * half * (k + 0.5)) / m;
            var px = step * Math.cos(a), py = step * Math.sin(a);
            /* The wedge's edges and middle, as seen from the child. */
            var mid = seenFrom(px, py, a);
            var toLo = Math.abs(angleBetween(mid, seenFrom(px, py, a - w)));
            var toHi = Math.abs(angleBetween(mid, seenFrom(px, py, a + w)));
            c = order[kidsFrom[n] + k];
            /* The child's frame: the parent's after the move from the child to the centre. */
            var ar = far[n] + fbr[n] * px + fbi[n] * py;
            var ai = fai[n] + fbi[n] * px - fbr[n] * py;
            var br = far[n] * px - fai[n] * py + fbr[n];
            var bi = far[n] * py + fai[n] * px + fbi[n];
            var norm = Math.sqrt(ar * ar + ai * ai - br * br - bi * bi) || 1;
            far[c] = ar / norm;
            fai[c] = ai / norm;
            fbr[c] = br / norm;
            fbi[c] = bi / norm;
            dirs[c] = mid;
            halves[c] = Math.min(toLo, toHi, Math.PI * 0.42);
        }
    }
    for (i = 0; i < count; i++) {
        if (!placed[i]) {
            xs[i] = 0.999;
            continue;
        }
        /* The frame's image of the centre: b / conj(a). */
        var d = far[i] * far[i] + fai[i] * fai[i];
        xs[i] = (fbr[i] * far[i] - fbi[i] * fai[i]) / d;
        ys[i] = (fbi[i] * far[i] + fbr[i] * fai[i]) / d;
    }
    return {x : xs, y : ys, parentOf : parentOf};
}

/* The direction in which the ideal point at `angle` lies, seen from the point (px, py) once that
 * point is moved to the centre: the angle of (z - p) / (1 - conj(p) z). */
function seenFrom(px, py, angle)
{
    var zx = Math.cos(angle), zy = Math.sin(angle);
    return Math.atan2(zy - py, zx - px) - Math.atan2(-(px * zy - py * zx), 1 - (px * zx + py * zy));
}

/* The length of circle that each child of a node is given, in units of the plane. */
var SPACING = 0.5;

function angleBetween(a, b)
{
    var d = b - a;
    while (d > Math.PI)
        d -= 2 * Math.PI;
    while (d < -Math.PI)
        d += 2 * Math.PI;
    return d;
}

/* ---- the view ---- */

function css(colour, fallback)
{
    if (colour === null || colour === undefined)
        return fallback;
    var r = colour & 0xff, g = (colour >>> 8) & 0xff, b = (colour >>> 16) & 0xff;
    return "rgb(" + r + "," + g + "," + b + ")";
}

var ANIMATION_MS = 600;
/* Nodes nearer the rim than this scale are not drawn: they would be under a pixel. The walk
 * goes no deeper than such a node, as the control's walker stops below a node it cannot show. */
var DOT_SCALE = 0.02;
/* The disc's radius (CSS pixels) at which node boxes have their full size: in a smaller disc,
 * a narrow window's, they shrink with it, as the control's node areas do. */
var FULL_SIZE_RADIUS = 300;
/* A pointer that moves less than this (in both directions) since the press is still pressing:
 * jitter, not a drag. */
var JITTER = 2;
/* The schemes a node's URL may open with; a relative URL is read against the tree's base. */
var OPEN_SCHEMES = {"http:" : true, "https:" : true, "ftp:" : true, "mailto:" : true};
var HAS_SCHEME = /^[a-z][a-z0-9+.-]*:/i;
var viewCount = 0;

function View(host, options)
{
    this.host = host;
    this.options = options || {};
    this.target = this.options.target || "";
    this.name = this.options.name || "";
    this.fileName = this.options.fileName || "";
    this.tree = null;
    this.error = null;
    this.map = Moebius.identity();
    this.animation = null;
    this.pictures = {};
    this.idleWaiters = [];
    this.frames = 0;
    /* How many animated moves have begun. */
    this.animations = 0;
    this.boxes = null;
    /* The node the drawing walk starts from (the centred one) and the nodes the last walk drew. */
    this.focus = 0;
    this.drawn = [];
    this.pass = 0;
    this.press = null;
    this.dragged = false;
    var self = this;
    this.ready = new Promise(function(resolve) { self.resolveReady = resolve; });
    this.canvas = document.createElement("canvas");
    this.canvas.className = "quillmap-canvas";
    this.canvas.style.display = "block";
    this.canvas.style.width = "100%";
    this.canvas.style.height = "100%";
    /* A drag moves the tree, also under a finger, rather than the page. */
    this.canvas.style.touchAction = "none";
    /* For a screen reader: the canvas is a picture named after the tree, described by a line
     * that names the centred node and is read out when it changes. */
    var altId = "quillmap-alt-" + ++viewCount;
    this.canvas.setAttribute("role", "img");
    this.canvas.setAttribute("aria-label", this.name || "Tree");
    this.canvas.setAttribute("aria-describedby", altId);
    this.alt = document.createElement("p");
    this.alt.id = altId;
    this.alt.className = "quillmap-alt";
    this.alt.setAttribute("aria-live", "polite");
    this.alt.style.cssText = "position:absolute;width:1px;height:1px;margin:-1px;padding:0;" +
                             "overflow:hidden;clip:rect(0 0 0 0);white-space:nowrap;border:0";
    this.status = document.createElement("div");
    this.status.className = "quillmap-status";
    this.status.setAttribute("role", "status");
    /* Why a link did not open. */
    this.notice = document.createElement("div");
    this.notice.className = "quillmap-notice";
    this.notice.setAttribute("role", "alert");
    this.notice.style.display = "none";
    host.appendChild(this.canvas);
    host.appendChild(this.alt);
    host.appendChild(this.status);
    host.appendChild(this.notice);
    this.canvas.addEventListener("click", function(e) { self.onClick(e); });
    this.canvas.addEventListener("dblclick", function(e) { self.onDoubleClick(e); });
    this.canvas.addEventListener("pointerdown", function(e) { self.onPress(e); });
    this.canvas.addEventListener("pointermove", function(e) { self.onMove(e); });
    this.canvas.addEventListener("pointerup", function(e) { self.onRelease(e); });
    this.canvas.addEventListener("pointercancel", function(e) { self.onRelease(e); });
    if (global.ResizeObserver)
        new ResizeObserver(function() { self.draw(); }).observe(host);
    else
        global.addEventListener("resize", function() { self.draw(); });
}

View.prototype.say = function(text) {
    this.status.textContent = text;
    this.status.style.display = text ? "" : "none";
};

View.prototype.tell = function(text) {
    this.notice.textContent = text;
    this.notice.style.display = text ? "" : "none";
};

/* The last segment of a URL, as a person reads the file's name. */
function fileNameOf(url)
{
    var last = String(url).split(/[?#]/)[0].split("/").pop();
    try {
        return decodeURIComponent(last);
    } catch (e) {
        return last;
    }
}

/* A response's body, counted as it comes: a transfer that breaks rejects with what came. */
async function readBody(response)
{
    var total = parseInt(response.headers.get("Content-Length"), 10);
    if (!response.body || !response.body.getReader) {
        try {
            return new Uint8Array(await response.arrayBuffer());
        } catch (e) {
            throw {received : 0, total : total};
        }
    }
    var reader = response.body.getReader();
    var parts = [];
    var received = 0;
    for (;;) {
        var r;
        try {
            r = await reader.read();
        } catch (e) {
            throw {received : received, total : total};
        }
        if (r.done)
            break;
        parts.push(r.value);
        received += r.value.length;
    }
    if (total >= 0 && received < total)
        throw {received : received, total : total};
    return concat(parts.length ? parts : [ new Uint8Array(0) ]);
}

View.prototype.load = async function(url) {
    var name = fileNameOf(url);
    this.fileName = name;
    this.say("Loading " + name + " ...");
    var response;
    try {
        response = await fetch(url);
        this.fetched = global.performance ? performance.now() : Date.now();
    } catch (e) {
        /* A page opened from the disk may not read its neighbours: let the reader pick the file.
         * Over the network the server could not be reached. */
        if (global.location && global.location.protocol === "file:")
            this.offerPicker(url);
        else
            this.fail("The server could not be reached for the tree " + name +
                      ". Check the connection, then load the page again.");
        return;
    }
    if (!response.ok) {
        this.fail("The tree " + name + " is not on the server (HTTP " + response.status +
                  (response.statusText ? " " + response.statusText : "") + ").");
        return;
    }
    var bytes;
    try {
        bytes = await readBody(response);
    } catch (e) {
        var got = e && e.received !== undefined ? e.received : 0;
        this.fail("The transfer of the tree " + name + " broke off after " + got +
                  (e && e.total >= 0 ? " of " + e.total : "") +
                  " bytes. Load the page again to retry.");
        return;
    }
    await this.show(bytes);
};

View.prototype.offerPicker = function(url) {
    var self = this;
    var name = fileNameOf(url);
    this.say("");
    var box = document.createElement("label");
    box.className = "quillmap-picker";
    box.appendChild(document.createTextNode(
        "This page was opened from a disk, where the browser does not let it read " + name +
        ". Choose the file to show it: "));
    var input = document.createElement("input");
    input.type = "file";
    input.accept = ".qmk";
    box.appendChild(input);
    this.host.appendChild(box);
    this.picker = box;
    input.addEventListener("change", async function() {
        if (!input.files || !input.files.length)
            return;
        self.fileName = input.files[0].name;
        var bytes = new Uint8Array(await input.files[0].arrayBuffer());
        box.remove();
        self.picker = null;
        await self.show(bytes);
    });
    this.resolveReady({picker : true});
};

View.prototype.fail = function(text) {
    this.error = text;
    this.say(text);
    this.resolveReady({error : text});
};

View.prototype.show = async function(bytes) {
    var tree;
    var now = global.performance ? function() { return performance.now(); } : Date.now;
    var times = {begun : now()};
    try {
        tree = await readContainer(bytes, this.options);
    } catch (e) {
        var text = (e && e.message) || String(e);
        if (e && e.id === "size" && this.fileName)
            text = text.replace("The tree ", "The tree " + this.fileName + " ");
        this.fail(text);
        return;
    }
    times.read = now();
    this.tree = tree;
    this.places = layout(tree);
    times.laidOut = now();
    this.map = Moebius.identity();
    this.focus = 0;
    this.say("");
    await this.loadPictures();
    times.pictures = now();
    this.draw();
    times.drawn = now();
    this.describe(0);
    /* When each step of the first showing ended, in the page's clock. */
    this.timings = times;
    this.resolveReady({nodes : tree.nodes.length});
};

View.prototype.loadPictures = async function() {
    var self = this;
    var jobs = this.tree.images.map(async function(record) {
        var key = record.name.slice(record.name.lastIndexOf("\\") + 1);
        if (self.pictures[key])
            return;
        try {
            self.pictures[key] = await createImageBitmap(new Blob([ record.bytes ]));
        } catch (e) { /* bytes the browser cannot show: the node goes without its picture */
        }
    });
    await Promise.all(jobs);
};

View.prototype.size = function() {
    var rect = this.canvas.getBoundingClientRect();
    return {w : Math.max(1, rect.width), h : Math.max(1, rect.height)};
};

/* Where node `i` stands on the screen: disk point, scale and client coordinates. */
View.prototype.project = function(i, s) {
    var p = this.map.apply(this.places.x[i], this.places.y[i]);
    var r = Math.min(s.w, s.h) / 2 - 8;
    var scale = 1 - (p[0] * p[0] + p[1] * p[1]);
    return {x : s.w / 2 + r * p[0], y : s.h / 2 + r * p[1], scale : scale, px : p[0], py : p[1]};
};

View.prototype.draw = function() {
    if (!this.tree)
        return;
    var s = this.size();
    var ratio = global.devicePixelRatio || 1;
    var canvas = this.canvas;
    if (canvas.width !== Math.round(s.w * ratio) || canvas.height !== Math.round(s.h * ratio)) {
        canvas.width = Math.round(s.w * ratio);
        canvas.height = Math.round(s.h * ratio);
    }
    var g = canvas.getContext("2d");
    g.setTransform(ratio, 0, 0, ratio, 0, 0);
    var globals = this.tree.globals;
    g.clearRect(0, 0, s.w, s.h);
    var r = Math.min(s.w, s.h) / 2 - 8;
    var cx = s.w / 2, cy = s.h / 2;
    g.beginPath();
    g.arc(cx, cy, Math.max(0, r), 0, 2 * Math.PI);
    g.fillStyle = css(globals.BackColor, "#ffffff");
    g.fill();

    /* The places on the screen of the nodes the walk reaches, without an object per node. */
    var nodes = this.tree.nodes;
    var count = nodes.length;
    if (!this.sx || this.sx.length !== count) {
        this.sx = new Float64Array(count);
        this.sy = new Float64Array(count);
        this.sc = new Float64Array(count);
        this.walked = new Int32Array(count);
        this.queue = new Int32Array(count);
    }
    var sx = this.sx, sy = this.sy, sc = this.sc, walked = this.walked, queue = this.queue;
    var xs = this.places.x, ys = this.places.y, parentOf = this.places.parentOf;
    var m = this.map;
    var i, k;
    function place(i)
    {
        var x = xs[i], y = ys[i];
        var nr = m.ar * x - m.ai * y + m.br, ni = m.ar * y + m.ai * x + m.bi;
        var dr = m.br * x + m.bi * y + m.ar, di = m.br * y - m.bi * x - m.ai;
        var d = dr * dr + di * di;
        var px = (nr * dr + ni * di) / d, py = (ni * dr - nr * di) / d;
        sx[i] = cx + r * px;
        sy[i] = cy + r * py;
        sc[i] = 1 - (px * px + py * py);
        return sc[i] > DOT_SCALE;
    }

    /* The walk starts at the highest node shown on the way from the centred node to the root
     * (from the centred node's nearest shown ancestor when it is not shown itself), and goes
     * down breadth first, no deeper than a node too near the rim to show: what lies below such
     * a node lies nearer still. A 10^6-node tree costs what its shown part costs. */
    var top = this.focus >= 0 && this.focus < count ? this.focus : 0;
    while (!place(top) && parentOf[top] >= 0)
        top = parentOf[top];
    while (parentOf[top] >= 0 && place(parentOf[top]))
        top = parentOf[top];
    var pass = ++this.pass;
    var shown = [];
    var head = 0, tail = 0;
    walked[top] = pass;
    if (sc[top] > DOT_SCALE) {
        shown.push(top);
        queue[tail++] = top;
    }

    /* Links first, nodes over them; links of one look go in one path. */
    var defaultLink = css(globals.LinkColor, "#808080");
    var batches = {};
    var keys = [];
    function link(i, l)
    {
        var c = l.child;
        var smaller = Math.min(sc[i], sc[c]);
        /* A link under a pixel long shows nothing. */
        var ex = sx[i] - sx[c], ey = sy[i] - sy[c];
        if (ex * ex + ey * ey < 1)
            return;
        var style = l.LinkStyle !== null ? l.LinkStyle : globals.LinkStyle;
        var thick = l.LinkThickness !== null ? l.LinkThickness : globals.LinkThickness || 1;
        var width = Math.max(0.5, Math.round(thick * smaller * 3) / 2);
        var key = (l.LinkColor === null ? "" : l.LinkColor) + "|" + (style === 1) + "|" + width;
        var batch = batches[key];
        if (!batch) {
            batch = batches[key] = {
                path : new Path2D(),
                colour : css(l.LinkColor, defaultLink),
                dotted : style === 1,
                width : width
            };
            keys.push(key);
        }
        batch.path.moveTo(sx[i], sy[i]);
        batch.path.lineTo(sx[c], sy[c]);
    }
    /* The link up from the walk's first node, to a parent too near the rim to show. */
    var up = parentOf[top];
    if (up >= 0 && sc[top] > DOT_SCALE) {
        var ups = nodes[up].links;
        for (k = 0; k < ups.length; k++)
            if (ups[k].child === top)
                link(up, ups[k]);
    }
    while (head < tail) {
        var p = queue[head++];
        var links = nodes[p].links;
        for (k = 0; k < links.length; k++) {
            var l = links[k];
            var c = l.child;
            if (walked[c] === pass) {
                /* A node under a second parent: its other link. */
                if (sc[c] > DOT_SCALE)
                    link(p, l);
                continue;
            }
            walked[c] = pass;
            var visible = place(c);
            /* A child too near the rim still shows its link from a shown parent. */
            link(p, l);
            if (visible) {
                shown.push(c);
                queue[tail++] = c;
            }
        }
    }
    this.drawn = shown;
    g.lineCap = "round";
    for (k = 0; k < keys.length; k++) {
        var batch = batches[keys[k]];
        g.strokeStyle = batch.colour;
        g.lineWidth = batch.width;
        g.setLineDash(batch.dotted ? [ 2, 3 ] : []);
        g.stroke(batch.path);
    }
    g.setLineDash([]);

    var font = globals.Font || {};
    var family = (font.Name ? "\"" + font.Name + "\", " : "") + "sans-serif";
    var disc = Math.max(0.2, Math.min(1, r / FULL_SIZE_RADIUS));
    var basePx = Math.max(9, Math.min(22, ((font.Size || 9) * 96) / 72 * 1.2)) * disc;
    var fill = css(globals.FillColor, "#fffbe6");
    var ink = css(globals.ForeColor, "#000000");
    /* Far nodes are dots, one path per colour; near ones are boxes, the nearest on top. */
    var dots = {};
    var dotKeys = [];
    var near = [];
    for (k = 0; k < shown.length; k++) {
        i = shown[k];
        if (basePx * sc[i] >= 4 * disc) {
            near.push(i);
            continue;
        }
        var n = nodes[i];
        var dotKey = n.FillColor === null ? "" : n.FillColor;
        if (!dots[dotKey]) {
            dots[dotKey] = [];
            dotKeys.push(dotKey);
        }
        dots[dotKey].push(i);
    }
    for (k = 0; k < dotKeys.length; k++) {
        var group = dots[dotKeys[k]];
        g.fillStyle = css(nodes[group[0]].FillColor, fill);
        for (var j = 0; j < group.length; j++) {
            i = group[j];
            var size = Math.max(1.5, 6 * sc[i] * disc);
            g.fillRect(sx[i] - size / 2, sy[i] - size / 2, size, size);
        }
    }
    near.sort(function(p, q) { return sc[p] - sc[q]; });
    var boxes = [];
    for (k = 0; k < near.length; k++) {
        i = near[k];
        var box = this.drawNode(g, nodes[i], {x : sx[i], y : sy[i], scale : sc[i] * disc},
                                basePx * sc[i], family, fill, ink, font);
        box.index = i;
        boxes.push(box);
    }
    this.boxes = boxes;

    if (globals.Caption) {
        var captionFont = globals.CaptionFont || {};
        g.font = (captionFont.Bold ? "bold " : "") +
                 Math.round(((captionFont.Size || 12) * 96) / 72) + "px " +
                 (captionFont.Name ? "\"" + captionFont.Name + "\", " : "") + "sans-serif";
        g.fillStyle = css(globals.CaptionColor, "#000000");
        g.textBaseline = "top";
        g.textAlign = "left";
        g.fillText(globals.Caption, 10, 10);
    }
    this.frames++;
};

View.prototype.drawNode = function(g, n, a, px, family, fill, ink, font) {
    /* A label's line breaks are kept: each line is drawn under the one before. */
    var lines = n.Text ? n.Text.split(/\r\n|\r|\n/) : [];
    g.font = (font.Italic ? "italic " : "") + (font.Bold ? "bold " : "") + px.toFixed(1) + "px " +
             family;
    var textWidth = 0;
    for (var i = 0; i < lines.length; i++)
        textWidth = Math.max(textWidth, g.measureText(lines[i]).width);
    var pad = px * 0.4;
    var icon = n.Icon && this.pictures[n.Icon];
    var thumb = n.Thumbnail && this.pictures[n.Thumbnail];
    var iconSize = icon ? px * 1.3 : 0;
    var thumbW = 0, thumbH = 0;
    if (thumb) {
        var limit = 72 * a.scale;
        var k = Math.min(limit / thumb.width, limit / thumb.height, 1.5 * a.scale);
        thumbW = thumb.width * k;
        thumbH = thumb.height * k;
    }
    var lineH = px * 1.3;
    var w = Math.max(textWidth + (iconSize ? iconSize + pad / 2 : 0), thumbW) + 2 * pad;
    var h = lineH * Math.max(1, lines.length) + (thumbH ? thumbH + pad / 2 : 0) + pad;
    var x = a.x - w / 2, y = a.y - h / 2;
    g.fillStyle = css(n.FillColor, fill);
    g.strokeStyle = css(n.TextColor, ink);
    g.lineWidth = Math.max(0.5, a.scale);
    roundRect(g, x, y, w, h, Math.min(6, px / 2));
    g.fill();
    if (n.external)
        g.setLineDash([ 3, 2 ]);
    g.stroke();
    g.setLineDash([]);
    var top = y + pad / 2;
    if (thumb) {
        g.drawImage(thumb, a.x - thumbW / 2, top, thumbW, thumbH);
        top += thumbH + pad / 2;
    }
    var left = a.x - (textWidth + (iconSize ? iconSize + pad / 2 : 0)) / 2;
    if (icon) {
        g.drawImage(icon, left, top + (lineH - iconSize) / 2, iconSize, iconSize);
        left += iconSize + pad / 2;
    }
    g.fillStyle = css(n.TextColor, ink);
    g.textBaseline = "middle";
    g.textAlign = "left";
    for (i = 0; i < lines.length; i++)
        g.fillText(lines[i], left, top + lineH * (i + 0.5));
    return {x : x, y : y, w : w, h : h};
};

function roundRect(g, x, y, w, h, r)
{
    g.beginPath();
    g.moveTo(x + r, y);
    g.arcTo(x + w, y, x + w, y + h, r);
    g.arcTo(x + w, y + h, x, y + h, r);
    g.arcTo(x, y + h, x, y, r);
    g.arcTo(x, y, x + w, y, r);
    g.closePath();
}

/* The node under a point of the canvas (client coordinates), or -1. */
View.prototype.hit = function(clientX, clientY) {
    if (!this.boxes)
        return -1;
    var rect = this.canvas.getBoundingClientRect();
    var x = clientX - rect.left, y = clientY - rect.top;
    for (var i = this.boxes.length - 1; i >= 0; i--) {
        var b = this.boxes[i];
        if (x >= b.x && x <= b.x + b.w && y >= b.y && y <= b.y + b.h)
            return b.index;
    }
    /* Else the nearest dot within reach. */
    var best = -1, bestD = 16;
    var shown = this.drawn;
    for (i = 0; i < shown.length; i++) {
        var n = shown[i];
        var dx = this.sx[n] - x, dy = this.sy[n] - y;
        var d = dx * dx + dy * dy;
        if (d < bestD) {
            bestD = d;
            best = n;
        }
    }
    return best;
};

View.prototype.onClick = function(e) {
    /* A drag ends the press: its release is no click. */
    if (this.dragged) {
        this.dragged = false;
        return;
    }
    /* The second click of a double-click belongs to it: the node has moved on by then. */
    if (e.detail > 1)
        return;
    this.tell("");
    var i = this.hit(e.clientX, e.clientY);
    this.clicked = i;
    if (i >= 0)
        this.centreNode(i);
};

View.prototype.onDoubleClick = function(e) {
    var i = this.clicked >= 0 ? this.clicked : this.hit(e.clientX, e.clientY);
    if (i < 0)
        return;
    this.openNode(i);
};

/* Opens node `i`'s URL in the page's target, in a window that gets no hold on this page. A URL
 * of any scheme but http, https, ftp and mailto stays closed, and the page says why. */
View.prototype.openNode = function(i) {
    var n = this.tree.nodes[i];
    var link = n.Tag || (n.external && n.external.ExternalURL);
    if (!link)
        return false;
    var url = this.linkUrl(link);
    if (!url) {
        var shown = link.length > 80 ? link.slice(0, 77) + "..." : link;
        this.tell("The link \u201c" + shown + "\u201d was not opened: this page opens only " +
                  "http, https, ftp and mailto addresses, and addresses relative to the tree's.");
        return false;
    }
    this.tell("");
    global.open(url, this.target || "_blank", "noopener,noreferrer");
    return true;
};

/* A node's URL read against the tree's base content URL (itself read against the page), or
 * null when it may not open. A relative URL may keep the page's own scheme, so that a page
 * opened from a disk opens its neighbours. */
View.prototype.linkUrl = function(link) {
    var base, url;
    try {
        base = new URL(this.tree.baseContentUrl || "", document.baseURI);
        url = new URL(link, base);
    } catch (e) {
        return null;
    }
    if (OPEN_SCHEMES[url.protocol])
        return url.href;
    /* As the URL parser reads it: tabs and line breaks go, leading blanks and controls too. */
    var bare = link.replace(/[\t\n\r]/g, "").replace(/^[\x00-\x20]+/, "");
    if (!HAS_SCHEME.test(bare) && !HAS_SCHEME.test(this.tree.baseContentUrl || "") &&
        url.protocol === global.location.protocol)
        return url.href;
    return null;
};

/* A point of the canvas (client coordinates) in the disk, or null outside it. */
View.prototype.diskPoint = function(clientX, clientY) {
    var rect = this.canvas.getBoundingClientRect();
    var s = this.size();
    var r = Math.min(s.w, s.h) / 2 - 8;
    if (r <= 0)
        return null;
    var x = (clientX - rect.left - s.w / 2) / r, y = (clientY - rect.top - s.h / 2) / r;
    return x * x + y * y <= 1 ? [ x, y ] : null;
};

/* The map that follows the current one and takes disk point `from` to disk point `to`. Points
 * at the rim are drawn in a little: the plane has no room beyond it. */
function moveMap(map, from, to)
{
    function inside(p)
    {
        var d = Math.sqrt(p[0] * p[0] + p[1] * p[1]);
        return d > 0.98 ? [ (p[0] * 0.98) / d, (p[1] * 0.98) / d ] : p;
    }
    from = inside(from);
    to = inside(to);
    return new Moebius(1, 0, to[0], to[1]).after(Moebius.toCentre(from[0], from[1])).after(map);
}

/* A press with the left button inside the disc starts what may become a drag, holding the node
 * under it (with the pointer's offset from its centre) or the point of the plane. */
View.prototype.onPress = function(e) {
    this.press = null;
    /* A drag that ended off the canvas left no click to clear this. */
    this.dragged = false;
    if (!this.tree || e.button !== 0 || !this.diskPoint(e.clientX, e.clientY))
        return;
    var node = this.hit(e.clientX, e.clientY);
    var offset = [ 0, 0 ];
    if (node >= 0) {
        var at = this.nodePoint(node);
        if (at)
            offset = [ at.x - e.clientX, at.y - e.clientY ];
        else
            node = -1;
    }
    this.press = {
        x : e.clientX,
        y : e.clientY,
        lastX : e.clientX,
        lastY : e.clientY,
        node : node,
        offset : offset,
        moving : false
    };
    try {
        this.canvas.setPointerCapture(e.pointerId);
    } catch (err) { /* a pointer the page no longer has */
    }
};

/* Moving with the left button held (alone or with Ctrl) drags the tree: the pressed node
 * follows the pointer, or else the point under the pointer stays under it. */
View.prototype.onMove = function(e) {
    var press = this.press;
    if (!press || (e.buttons & 1) === 0) {
        var i = this.tree ? this.hit(e.clientX, e.clientY) : -1;
        var n = i >= 0 ? this.tree.nodes[i] : null;
        this.canvas.title = n ? n.ToolTipText || "" : "";
        this.canvas.style.cursor = n ? "pointer" : "default";
        return;
    }
    if (!press.moving) {
        if (Math.abs(e.clientX - press.x) < JITTER && Math.abs(e.clientY - press.y) < JITTER)
            return;
        press.moving = true;
        this.dragged = true;
    }
    if (e.buttons !== 1 || e.shiftKey || e.altKey)
        return;
    var from, to;
    if (press.node >= 0) {
        var at = this.nodePoint(press.node);
        if (!at)
            return;
        from = this.diskPoint(at.x, at.y);
        to = this.diskPoint(e.clientX + press.offset[0], e.clientY + press.offset[1]);
    } else {
        from = this.diskPoint(press.lastX, press.lastY);
        to = this.diskPoint(e.clientX, e.clientY);
    }
    press.lastX = e.clientX;
    press.lastY = e.clientY;
    if (!from || !to)
        return;
    /* A drag takes over from a move under way. */
    if (this.animation) {
        this.animation = null;
        this.settle();
    }
    this.map = moveMap(this.map, from, to);
    this.draw();
    this.focus = this.nearestShown();
};

View.prototype.onRelease = function(e) {
    var press = this.press;
    this.press = null;
    try {
        this.canvas.releasePointerCapture(e.pointerId);
    } catch (err) { /* not captured */
    }
    if (press && press.moving && this.tree)
        this.describe(this.focus);
};

/* Of the nodes the last walk drew, the one nearest the centre. */
View.prototype.nearestShown = function() {
    var best = this.focus, bestScale = -1;
    for (var k = 0; k < this.drawn.length; k++) {
        var i = this.drawn[k];
        if (this.sc[i] > bestScale) {
            bestScale = this.sc[i];
            best = i;
        }
    }
    return best;
};

/* The text alternative: which node stands at the centre. */
View.prototype.describe = function(index) {
    var n = this.tree && this.tree.nodes[index];
    if (!n)
        return;
    var text = (n.Text || n.ToolTipText || "").replace(/\s+/g, " ").trim();
    this.alt.textContent = (text ? "\u201c" + text + "\u201d" : "A node without a label") +
                           " is at the centre of " + (this.name || "the tree") + ".";
};

function reducedMotion()
{
    return !!(global.matchMedia && global.matchMedia("(prefers-reduced-motion: reduce)").matches);
}

/* Brings node `index` to the centre along the straight (hyperbolic) line, animated unless
 * told otherwise or the reader asked for less motion. */
View.prototype.centreNode = function(index, instantly) {
    if (!this.tree || index < 0 || index >= this.tree.nodes.length)
        return false;
    var p = this.map.apply(this.places.x[index], this.places.y[index]);
    var d = Math.sqrt(p[0] * p[0] + p[1] * p[1]);
    var start = this.map;
    var self = this;
    this.focus = index;
    this.describe(index);
    if (d < 1e-9)
        return true;
    var reach = Math.atanh(Math.min(d, 0.999999999));
    var frame = function(t) {
        var part = Math.tanh(reach * t) / d;
        return Moebius.toCentre(p[0] * part, p[1] * part).after(start);
    };
    this.centred = index;
    if (instantly || !global.requestAnimationFrame || reducedMotion()) {
        this.animation = null;
        this.map = frame(1);
        this.draw();
        this.settle();
        return true;
    }
    var began = null;
    var token = {};
    this.animation = token;
    this.animations++;
    var step = function(now) {
        if (self.animation !== token)
            return;
        if (began === null)
            began = now;
        var t = Math.min(1, (now - began) / ANIMATION_MS);
        var eased = t < 0.5 ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
        self.map = frame(eased);
        self.draw();
        if (t < 1)
            global.requestAnimationFrame(step);
        else {
            self.animation = null;
            self.settle();
        }
    };
    global.requestAnimationFrame(step);
    return true;
};

View.prototype.settle = function() {
    var waiters = this.idleWaiters;
    this.idleWaiters = [];
    waiters.forEach(function(w) { w(); });
};

/* Resolves once no animation runs. */
View.prototype.idle = function() {
    var self = this;
    if (!this.animation)
        return Promise.resolve();
    return new Promise(function(resolve) { self.idleWaiters.push(resolve); });
};

/* The node nearest the centre of the disk. */
View.prototype.centredNode = function() {
    if (!this.tree)
        return -1;
    var best = -1, bestD = Infinity;
    for (var i = 0; i < this.tree.nodes.length; i++) {
        var p = this.map.apply(this.places.x[i], this.places.y[i]);
        var d = p[0] * p[0] + p[1] * p[1];
        if (d < bestD) {
            bestD = d;
            best = i;
        }
    }
    return best;
};

/* Node `index`'s centre in client coordinates, or null when it is not shown. */
View.prototype.nodePoint = function(index) {
    if (!this.tree || index < 0 || index >= this.tree.nodes.length)
        return null;
    var rect = this.canvas.getBoundingClientRect();
    var a = this.project(index, this.size());
    if (a.scale < 0.01)
        return null;
    return {x : rect.left + a.x, y : rect.top + a.y};
};

/* ---- start ---- */

var views = [];

function treeUrl(name)
{
    if (/^[a-z][a-z0-9+.-]*:/i.test(name))
        return name;
    return name.split("/").map(encodeURIComponent).join("/");
}

function start()
{
    var hosts = document.querySelectorAll("[data-tree]");
    for (var i = 0; i < hosts.length; i++) {
        var host = hosts[i];
        var file = host.getAttribute("data-tree");
        /* The tree's name, as the canvas's accessible name: its file's name without ".qmk". */
        var name = file.split("/").pop().replace(/\.qmk$/i, "");
        var view = new View(host, {target : host.getAttribute("data-target") || "", name : name});
        views.push(view);
        view.load(treeUrl(file));
    }
}

global.Quillmap = {
    readContainer : readContainer,
    project : project,
    QuillmapError : QuillmapError,
    View : View,
    views : views
};

if (typeof document !== "undefined") {
    if (document.readyState === "loading")
        document.addEventListener("DOMContentLoaded", start);
    else
        start();
}
})(typeof window !== "undefined" ? window : this);
