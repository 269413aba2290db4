# Reference figures for the mapping test: the small tree of geometry_layout_ref.py laid out in the
# radial style, then mapped onto a 206 x 206 rectangle (1-pixel dots) around an anchored node, as
# a drawing pass maps it. Computed from the mapping formulas on their own with Python's complex
# arithmetic; float32 rounding where the records keep floats. Regenerate the table with
#   python3 tests/control/geometry/geometry_layout_map_ref.py > tests/control/geometry/geometry_layout_map_table.inc
import math, cmath, struct, sys, os

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import importlib.util
spec = importlib.util.spec_from_file_location(
    'layout', os.path.join(os.path.dirname(os.path.abspath(__file__)), 'geometry_layout_ref.py'))

def f32(x): return struct.unpack('f', struct.pack('f', x))[0]

# --- disk primitives, written out again from their definitions ----------------------------------
def mob(P, O): return (P, O / abs(O))
def apply(M, z):
    P, O = M
    return (O * z + P) / (1 + P.conjugate() * O * z)
def translation(z): return (-z, 1 + 0j)
def compose(M1, M2):
    P1, O1 = M1; P2, O2 = M2
    den = 1 + O1 * P1.conjugate() * P2
    return mob((O1 * P2 + P1) / den, O2 * (O1 + P1 * P2.conjugate()) / den)
def inverse(M):
    P, O = M
    return mob(-O.conjugate() * P, O.conjugate())
def from_points(a, b, c):
    T = translation(c)
    a1 = apply(T, a)
    q = a1 * b
    e = b - a1
    n = 1 - abs(q) ** 2
    P = complex((e * (1 + q.conjugate())).real / n, (e * (1 - q.conjugate())).imag / n)
    return compose(mob(P, 1 + 0j), T)
def unit(z):
    n = math.sqrt(z.real ** 2 + z.imag ** 2)
    return 0j if n == 0 else z / n
def step(a, d, s):
    b = s * d
    R = (a + b) / (1 + a.conjugate() * b)
    u = unit(b)
    if u == 0: return a, 0j
    X = (a + u) / (1 + a.conjugate() * u)
    return R, (X - R) / (1 - R.conjugate() * X)
def rotate(z, th, ccw): return z * cmath.exp(1j * (th if ccw else -th))
def stretch(z, s):
    q = abs(z) ** 2; d = 1 - q
    return 2 * s / (math.sqrt(d * d + 4 * q * s * s) + d) * z
def half_radius(x): return x / (math.sqrt(1 - x * x) + 1)
def geodesic_centre(a, b):
    D = 2 * (b.imag * a.real - b.real * a.imag)
    if abs(D) < 1e-6: D = 1e-6
    ka = (abs(a) ** 2 + 1) / D; kb = (abs(b) ** 2 + 1) / D
    return complex(ka * b.imag - kb * a.imag, kb * a.real - ka * b.real)

# --- the mapping state of one view ---------------------------------------------------------------
class View:
    def __init__(s):
        dot = 1; b = 3.0 * dot
        s.cx = s.cy = 0 + b; s.hw = s.hh = f32(206 * 0.5 - b)
        s.rho = min(dot * 10 / s.hw, dot * 10 / s.hh)
        s.vis = (1 - s.rho) ** 2; s.paint = (1 - 3 * s.rho) ** 2
        s.sigma = 1.0; s.A = s.B = (0j, 1 + 0j)
    def disk(s, X, Y):
        p = complex((X - s.cx) / s.hw - 1, (Y - s.cy) / s.hh - 1)
        q = abs(p) ** 2
        return p * math.sqrt(0.94999 / q) if q > 0.95 else p
    def map(s, p):
        return p if s.sigma == 1.0 else apply(s.B, stretch(apply(s.A, p), s.sigma))
    def sx(s, x): return s.hw * (x + 1) + s.cx
    def sy(s, y): return s.hh * (y + 1) + s.cy

    def core(s, n, back, side):
        m = s.map(n.pos); d = abs(m) ** 2
        n.mx, n.my = f32(m.real), f32(m.imag)
        if back == 0: return
        n.paintable = d < s.paint
        if not n.paintable: return
        if n.root:
            r = half_radius(n.cr)
            pm1, pp1, pi, pmi = (s.map(step(n.pos, d0, r)[0]) for d0 in (-1, 1, 1j, -1j))
            n.scx = f32((pp1.real + pm1.real) / 2); n.scy = f32((pi.imag + pmi.imag) / 2)
            n.ex = f32((pp1.real - pm1.real) / 2); n.ey = f32((pi.imag - pmi.imag) / 2)
            return
        o = n.ori
        p1 = s.map(step(n.pos, -o, back)[0])
        ahead = back if n.cr == 0 else half_radius(n.cr)
        p2 = s.map(step(n.pos, o, ahead)[0])
        p3 = s.map(step(n.pos, 1j * o, side)[0])
        c = (p1 + p2) / 2; u = p1 - c; L = abs(u) ** 2
        h = ((p3.real - m.real) * u.imag - u.real * (p3.imag - m.imag)) / math.sqrt(L)
        ex = math.sqrt(L / (u.real ** 2 / L + u.imag ** 2 / h ** 2))
        ey = math.sqrt(L / (u.imag ** 2 / L + u.real ** 2 / h ** 2))
        k = ((h * h + L) ** 2 / (4 * h * h * L)) ** 2
        g = math.sqrt(L / (abs(u.real) + abs(u.imag)) ** 2)
        n.scx, n.scy = f32(c.real), f32(c.imag)
        n.ex, n.ey = f32(ex), f32(((k - 1) * g + 1) / k * ey)

    def map_node(s, X, Y, new_stretch, n, root):
        if new_stretch != 0: s.sigma = new_stretch
        sp = s.disk(X, Y); old = n.pos; c = root.pos
        s.A = from_points(sp, old, c); s.B = from_points(stretch(old, s.sigma), sp, c)
        n.pos = sp
        q = step(old, n.ori, 0.12)[0]
        F = from_points(old, sp, c)
        n.ori = unit(apply(translation(sp), apply(F, q)))
        s.core(n, 0, 0)

    def map_child(s, p, ch):
        R, D = step(p.pos, rotate(p.ori, ch.ang, True), p.cr)
        ch.ori, ch.pos = D, R
        s.core(ch, half_radius(p.cr), ch.sr)

    def map_parent(s, ch, p):
        R, D = step(ch.pos, -ch.ori, p.cr)
        p.ori = rotate(-D, ch.ang, False); p.pos = R
        x = half_radius(p.cr) if p.root else 0
        s.core(p, x, x)

    def geometry(s, n):
        g = [int(n.paintable), f32(s.sx(n.mx)), f32(s.sy(n.my))]
        if n.paintable:
            hx = n.ex * s.hw; hy = n.ey * s.hh
            g += [f32(s.sx(n.scx) - hx), f32(s.sy(n.scy) - hy), f32(2 * hx), f32(2 * hy)]
        else:
            g += [0.0, 0.0, 0.0, 0.0]
        return g

    def link(s, a, b):
        pa = complex(a.mx, a.my); pb = complex(b.mx, b.my)
        c = geodesic_centre(pa, pb); r = abs(pa - c)
        X = s.sx(c.real - r); Y = s.sy(c.imag - r)
        return [f32(X), f32(Y), f32(s.sx(c.real + r) - X), f32(s.sy(c.imag + r) - Y)]

def cf(x):
    s = '%.9g' % x
    if 'e' not in s and '.' not in s: s += '.0'
    return s + 'f'

layout = importlib.util.module_from_spec(spec)
_stdout = sys.stdout
sys.stdout = open(os.devnull, 'w')  # the layout script prints its own table when loaded
spec.loader.exec_module(layout)
sys.stdout.close()
sys.stdout = _stdout

tree = layout.scenarios['SevenChildren']
cases = [  # anchored node, screen point, stretch
    (9, 120.0, 90.0, 1.0),
    (9, 120.0, 90.0, 1.6),
    (2, 150.0, 60.0, 0.7),
    (0, 103.0, 103.0, 1.3),
]
print('// Generated by tests/control/geometry/geometry_layout_map_ref.py; edit the script, not this file.')
for anchor, X, Y, sigma in cases:
    nodes = layout.run(tree, 2 * math.pi, 0.0)
    for n in nodes:
        n.paintable = False; n.mx = n.my = 0.0
    v = View()
    if anchor == 0:
        # The root anchored in place gets its room as it does when reached from a child.
        root = nodes[0]
        v.sigma = sigma
        sp = v.disk(X, Y); old = root.pos
        v.A = from_points(sp, old, old); v.B = from_points(stretch(old, sigma), sp, old)
        root.pos = sp
        r = half_radius(root.cr)
        v.core(root, r, r)
    else:
        v.map_node(X, Y, sigma, nodes[anchor], nodes[0])
    i = anchor
    while i != 0:
        p = nodes[i].parent
        v.map_parent(nodes[i], p)
        i = nodes.index(p)
    for n in nodes[1:]:
        v.map_child(n.parent, n)
    print('    {%d, %.1ff, %.1ff, %.17g, {' % (anchor, X, Y, sigma))
    for n in nodes:
        print('        {%s},' % ', '.join(str(x) if isinstance(x, int) else cf(x) for x in v.geometry(n)))
    print('    }, {')
    for k, n in enumerate(nodes[1:], 1):
        print('        {%s},' % ', '.join(cf(x) for x in v.link(n.parent, n)))
    print('    }},')
