#!/usr/bin/env python3
"""Writes the seeds of fuzz_fat_volume into fuzz/corpus/fuzz_fat_volume/: volumes made by mkfs.vfat
and filled with mtools (FAT12, FAT16, FAT32), and the two damaged FAT32 volumes the reader once
aborted on (a FAT size that wraps the data start, a root cluster that names itself). Each seed is
the image's size in sectors and a patch for the bytes of every sector that is not zero."""
import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "fuzz_fat_volume")
ENV = dict(os.environ, MTOOLS_SKIP_CHECK="1", MTOOLSRC="/dev/null",
           PATH=os.environ.get("PATH", "") + ":/sbin:/usr/sbin")


def run(*args):
    subprocess.run(args, check=True, env=ENV, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def volume(path, sectors, fat_bits, cluster_sectors):
    with open(path, "wb") as f:
        f.truncate(sectors * 512)
    run("mkfs.vfat", "-F", str(fat_bits), "-s", str(cluster_sectors), "-n", "ZORUVIZI1", "--invariant",
        path)
    with tempfile.TemporaryDirectory() as d:
        set_ini = os.path.join(d, "set.ini")
        with open(set_ini, "wb") as f:
            f.write(b"[SET]\r\nRECINGMODE1=2\r\nCODEID=30\r\n")
        long_name = os.path.join(d, "connectauth.ini")
        with open(long_name, "wb") as f:
            f.write(b"ID=a\r\nPW=b\r\n" * 100)
        for folder in ("::/config", "::/CH1", "::/CH1/normal", "::/log"):
            run("mmd", "-i", path, folder)
        run("mcopy", "-i", path, set_ini, "::/config/set.ini")
        run("mcopy", "-i", path, long_name, "::/config/connectauth.ini")


def encode(path, poke=None):
    data = bytearray(open(path, "rb").read())
    if poke:
        poke(data)
    sectors = len(data) // 512
    seed = bytearray(struct.pack("<I", sectors))
    for s in range(sectors):
        block = data[s * 512:(s + 1) * 512]
        nonzero = [i for i, b in enumerate(block) if b]
        if not nonzero:
            continue
        first, last = nonzero[0], nonzero[-1] + 1
        seed += struct.pack("<IHH", s, first, last - first) + block[first:last]
    return bytes(seed)


def wrap_fat_size(data):
    struct.pack_into("<I", data, 36, 0x80000000)


def loop_root(data):
    reserved = struct.unpack_from("<H", data, 14)[0]
    root = struct.unpack_from("<I", data, 44)[0]
    struct.pack_into("<I", data, reserved * 512 + root * 4, root)


def main():
    os.makedirs(OUT, exist_ok=True)
    with tempfile.TemporaryDirectory() as d:
        image = os.path.join(d, "v.img")
        seeds = {}
        volume(image, 4096, 12, 4)
        seeds["fat12.bin"] = encode(image)
        volume(image, 20000, 16, 1)
        seeds["fat16.bin"] = encode(image)
        volume(image, 70000, 32, 1)
        seeds["fat32.bin"] = encode(image)
        seeds["fat32_wrapped_fat_size.bin"] = encode(image, wrap_fat_size)
        seeds["fat32_root_loops.bin"] = encode(image, loop_root)
        for name, seed in seeds.items():
            with open(os.path.join(OUT, name), "wb") as f:
                f.write(seed)
            print(name, len(seed))


if __name__ == "__main__":
    sys.exit(main())
