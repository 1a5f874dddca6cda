#!/usr/bin/env python3
"""Checks a log of keyed-file statements against a dict model of the file.

    keyed_model.py LOG

Each line of the log is one statement and what the run time answered:
  W key data RESULT     WRITE FROM KEYFROM: ok, or KEY2 (the key exists)
  R key RESULT [data]   READ INTO KEY: ok and the record, or KEY1 (no such key)
  U key data RESULT     REWRITE FROM KEY: ok or KEY1
  D key RESULT          DELETE KEY: ok or KEY1
  S+ k1:d1,k2:d2,...    every record read by sequential READ forward (- backward), in order
  G prefix RESULT [key] READ KEY of a generic key: the first key it begins, or KEY1
Keys and data are hexadecimal. The exit status is 1 at the first answer the model does not give.
"""
import sys


def main():
    model = {}
    for number, line in enumerate(open(sys.argv[1]), 1):
        f = line.split()
        op = f[0]
        if op == 'W':
            want = 'KEY2' if f[1] in model else 'ok'
            if want == 'ok':
                model[f[1]] = f[2]
            got = f[3]
        elif op == 'R':
            want = 'ok ' + model[f[1]] if f[1] in model else 'KEY1'
            got = ' '.join(f[2:])
        elif op == 'U':
            want = 'ok' if f[1] in model else 'KEY1'
            if want == 'ok':
                model[f[1]] = f[2]
            got = f[3]
        elif op == 'D':
            want = 'ok' if f[1] in model else 'KEY1'
            model.pop(f[1], None)
            got = f[2]
        elif op in ('S+', 'S-'):
            keys = sorted(model, key=bytes.fromhex, reverse=op == 'S-')
            want = ','.join(k + ':' + model[k] for k in keys)
            got = f[1] if len(f) > 1 else ''
        elif op == 'G':
            match = sorted(k for k in model if bytes.fromhex(k).startswith(bytes.fromhex(f[1])))
            want = 'ok ' + match[0] if match else 'KEY1'
            got = ' '.join(f[2:])
        else:
            print('line %d: unknown statement %s' % (number, op))
            return 1
        if got != want:
            print('line %d: %s: the model answers %r, the file %r' % (number, line.strip(), want, got))
            return 1
    print('%d statements agree with the model (%d records)' % (number, len(model)))
    return 0


if __name__ == '__main__':
    sys.exit(main())
