#!/usr/bin/python3
"""Peer check of the coherent model against pymatgen (Debian's python3-pymatgen).

Not part of the test suite: a physics cross-check for developers. For a few
CIF fixtures it runs xrdtrace (default and --coherent, copper K-alpha-1) and
pymatgen's XRDCalculator, pairs the lines by angle (within 0.15 degrees) and
prints how many of pymatgen's lines were found and the rank correlation of
the intensities. pymatgen uses tabulated scattering factors; xrdtrace uses
its empirical fit, so intensities agree in rank, not in value.

    /usr/bin/python3 tests/tools/peer_check.py [BINARY]
"""
import csv, subprocess, sys, os, math, tempfile, warnings
warnings.filterwarnings("ignore")
from pymatgen.core import Structure
from pymatgen.analysis.diffraction.xrd import XRDCalculator
HERE=os.path.dirname(os.path.abspath(__file__))
BIN=os.path.abspath(sys.argv[1]) if len(sys.argv)>1 else os.path.join(HERE,"..","..","build","xrdtrace")
DATA=os.path.join(HERE,"..","data","cif")
WORK=tempfile.mkdtemp()
def ranks(v):
    order=sorted(range(len(v)), key=lambda i:v[i]); r=[0]*len(v)
    i=0
    while i<len(order):
        j=i
        while j+1<len(order) and v[order[j+1]]==v[order[i]]: j+=1
        for k in range(i,j+1): r[order[k]]=(i+j)/2
        i=j+1
    return r
def spearman(a,b):
    ra,rb=ranks(a),ranks(b); n=len(a)
    ma,mb=sum(ra)/n,sum(rb)/n
    cov=sum((x-ma)*(y-mb) for x,y in zip(ra,rb)); va=sum((x-ma)**2 for x in ra); vb=sum((y-mb)**2 for y in rb)
    return cov/math.sqrt(va*vb) if va and vb else float('nan')
def ours(name, coherent):
    d=os.path.join(WORK, name+("_c" if coherent else "")); os.makedirs(d,exist_ok=True)
    args=[BIN,"--cif",f"{DATA}/{name}.cif","--target","Cu","--peaks","p.csv"]+(["--coherent"] if coherent else [])
    subprocess.run(args,cwd=d,stdin=subprocess.DEVNULL,stdout=subprocess.DEVNULL,stderr=subprocess.DEVNULL,check=True)
    rows=list(csv.DictReader(open(f"{d}/p.csv")))
    # merge lines at the same 2theta (within 0.05 deg) as a powder pattern shows them
    pk={}
    for r in rows:
        t=round(float(r["two_theta_1"]),1); pk[t]=pk.get(t,0)+float(r["intensity_1"])
    return pk
from pymatgen.core import Lattice
for name in ["rocksalt","silicon","rutile","perovskite","magnesium_hcp","zirconia_unique_b","triclinic"]:
    # pymatgen does not apply a symmetry given only by its Hall symbol, so
    # rock salt is built from its space group here.
    s=(Structure.from_spacegroup("Fm-3m", Lattice.cubic(5.64), ["Na","Cl"], [[0,0,0],[0.5,0.5,0.5]])
       if name=="rocksalt" else Structure.from_file(f"{DATA}/{name}.cif"))
    pat=XRDCalculator(wavelength=1.540562).get_pattern(s, two_theta_range=(0,180))
    ref={round(x,1):y for x,y in zip(pat.x,pat.y)}
    out=[name]
    for coh in (False,True):
        mine=ours(name,coh)
        common=[t for t in ref if any(abs(t-m)<=0.15 for m in mine)]
        a=[ref[t] for t in common]; b=[max(v for m,v in mine.items() if abs(t-m)<=0.15) for t in common]
        missing=len(ref)-len(common)
        extra=sum(1 for m in mine if not any(abs(t-m)<=0.15 for t in ref))
        out.append(f"{'coherent' if coh else 'default'}: matched {len(common)}/{len(ref)} ref lines, {extra} extra, rank corr {spearman(a,b):.2f}")
    print(" | ".join(out))
