#!/usr/bin/env bash
# Makes the demo show's sounds (tones from sox, spoken words from espeak-ng) and its cue file.
# Run from anywhere; writes into this folder. Needs sox, espeak-ng and python3.
set -euo pipefail
cd "$(dirname "$0")"
rate=22050
speak() {  # speak OUT.wav "words"
  espeak-ng -v en-gb -s 150 -w /tmp/nv-speak.$$.wav "$2"
  sox /tmp/nv-speak.$$.wav -r $rate -c 1 -b 16 "$1" norm -3
  rm -f /tmp/nv-speak.$$.wav
}
sox -n -r $rate -c 1 -b 16 "01 Preshow.wav" synth 1.5 sine 440 fade 0.1 1.5 0.3 vol 0.5
speak "02 Welcome.wav" "Ladies and gentlemen, welcome to the show."
sox -n -r $rate -c 2 -b 16 "03 Thunder.wav" synth 1.5 brownnoise fade 0.05 1.5 1 vol 0.6
sox -n -r $rate -c 1 -b 16 "04 Bell.wav" synth 1.2 pluck 880 vol 0.6
speak "05 Interval.wav" "There will now be a short interval."
python3 make_demo.py
