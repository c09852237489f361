#!/usr/bin/env bash
# Rewrites the seed corpora in fuzz/corpus/<target>/: a handful of small
# inputs per target that reach its main paths, so that the fuzzer starts
# from meaningful files instead of rediscovering the formats byte by byte.
# Log seeds are cut from the example logs; the rest is written here.
set -euo pipefail
cd "$(dirname "$0")/.."
corpus=fuzz/corpus
rm -rf "$corpus"
for target in scan_log fits_header fits_preview xisf_header xisf_preview report_cache settings \
              clean_text exposure_value text_writers; do
  mkdir -p "$corpus/fuzz_$target"
done

# seed TARGET NAME: standard input becomes the seed.
seed() { cat > "$corpus/fuzz_$1/$2"; }
# first_bytes N: the first N bytes of standard input. The rest is read too:
# a writer cut off by a closed pipe would end the script (pipefail) after the
# corpus has been removed.
first_bytes() { head -c "$1"; cat > /dev/null; }

# --- Log scan: a mode byte (bit 0 rows, bit 1 scheduler name), then the log.
main_log=examples/NINA/Logs/20240115-210344-3.0.0.1234.5678-202401.log
{ printf '\x01'; head -n 12 "$main_log"; sed -n 30,46p "$main_log"; } | first_bytes 4000 \
  | seed scan_log start-and-exposures
{ printf '\x00'; sed -n 300,345p "$main_log"; } | first_bytes 4000 | seed scan_log problems
{ printf '\x03'; head -n 25 examples/NINA/SchedulerPlugin/Logs/TS-*.log; } | first_bytes 3000 \
  | tr -d '\r' | seed scan_log scheduler-lf
printf '\x01%s\r\n%s\r\n' \
  '2024-01-15T21:24:11.4595|ERROR|Camera.cs|Capture|12|' \
  'System.Exception: Kamera antwortet nicht Ã¤ \xff\xfe' | seed scan_log empty-message

# --- FITS: 80-character cards padded to 2880-byte blocks.
cards() { for c in "$@"; do printf '%-80s' "$c"; done; }
header() {
  local text
  text=$(cards "$@" END)
  printf '%s%*s' "$text" $(( (2880 - ${#text} % 2880) % 2880 )) ''
}
{ header 'SIMPLE  =                    T' 'BITPIX  =                   16' 'NAXIS   =                    2' \
    'NAXIS1  =                    4' 'NAXIS2  =                    3' "IMAGETYP= 'LIGHT   '" \
    'EXPTIME =                 300. / [s]' "FILTER  = 'Ha'" 'GAIN    =                  100' \
    'OFFSET  =                   30' 'XBINNING=                    2' 'YBINNING=                    2'; } \
  | seed fits_header nina-light
{ cards 'SIMPLE  = T' "OBJECT  = 'it''s / open" 'EXPOSURE= 1.5D+02' 'EGAIN   = 2.5e-9' \
    'HIERARCH ESO DET GAIN = 5' 'COMMENT   a = b' 'BLANK   = nan'; } | seed fits_header no-end-card

# Preview: the largest side byte, then a 4 x 3 plane of 16-bit integers and
# one of 32-bit floats.
{ printf '\x07'
  header 'SIMPLE  = T' 'BITPIX  = 16' 'NAXIS   = 2' 'NAXIS1  = 4' 'NAXIS2  = 3' 'BZERO   = 32768' 'BSCALE  = 1'
  printf '\x80\x00\x80\x10\x80\x20\x80\x30\x81\x00\x82\x00\x84\x00\x88\x00\x90\x00\xa0\x00\xc0\x00\xff\xff'
} | seed fits_preview int16-4x3
{ printf '\x01'
  header 'SIMPLE  = T' 'BITPIX  = -32' 'NAXIS   = 3' 'NAXIS1  = 3' 'NAXIS2  = 2' 'NAXIS3  = 3'
  for v in 3f800000 7fc00000 40000000 ff800000 40400000 00000001; do printf "\\x${v:0:2}\\x${v:2:2}\\x${v:4:2}\\x${v:6:2}"; done
} | seed fits_preview float-with-nan

# --- XISF: the signature, the header length as four little-endian bytes,
# four reserved bytes, the XML header and the data block attached after it.
le32() {
  local n=$1
  printf "\\x$(printf %02x $((n & 255)))\\x$(printf %02x $((n >> 8 & 255)))"
  printf "\\x$(printf %02x $((n >> 16 & 255)))\\x$(printf %02x $((n >> 24 & 255)))"
}
# xisf IMAGE-ATTRIBUTES KEYWORD-ELEMENTS BLOCK: BLOCK is a printf format of
# \x escapes. The block's position is part of the header, so the header is
# written until the two agree.
xisf() {
  local attributes=$1 keywords=$2 block=$3 size position=0 xml
  size=$(printf "$block" | wc -c)
  for _ in 1 2 3; do
    xml="<?xml version=\"1.0\" encoding=\"UTF-8\"?><xisf version=\"1.0\" xmlns=\"http://www.pixinsight.com/xisf\">"
    xml+="<Image $attributes location=\"attachment:$position:$size\">$keywords</Image></xisf>"
    position=$((16 + ${#xml}))
  done
  printf 'XISF0100'
  le32 ${#xml}
  printf '\0\0\0\0%s' "$xml"
  printf "$block"
}
keyword() { printf '<FITSKeyword name="%s" value="%s" comment=""/>' "$1" "$2"; }
uint16_4x3='\x00\x00\xe8\x03\xd0\x07\xb8\x0b\xa0\x0f\x88\x13\x70\x17\x58\x1b\x40\x1f\x28\x23\x10\x27\xf8\x2a'
xisf 'geometry="4:3:1" sampleFormat="UInt16" colorSpace="Gray"' \
  "$(keyword IMAGETYP "'LIGHT'")$(keyword EXPTIME 300.)$(keyword FILTER "'Ha      '")$(keyword GAIN 100)$(keyword OFFSET 30)$(keyword XBINNING 2)$(keyword YBINNING 2)" \
  "$uint16_4x3" | seed xisf_header nina-light
xisf 'geometry="7::x" sampleFormat="UInt64"' \
  "$(keyword 'binning ' "'2x2'")$(keyword FILTER "'L/R &amp; &lt;G&gt;'")$(keyword EXPOSURE 1.5D+02)$(keyword FRAME "'it''s'")<Property id=\"a\" value=\"1\"/>" \
  '' | seed xisf_header odd-keywords
printf 'XISF0100\xff\xff\x00\x00\0\0\0\0<xisf><Image geometry="1:1:1"' | seed xisf_header cut-header

# Preview: the largest side byte, then an image stored as it is, one
# compressed with zlib after byte shuffling, an interleaved RGB one in an
# LZ4 block of literals and a big-endian one in a Zstandard frame of one raw
# block.
{ printf '\x07'; xisf 'geometry="4:3:1" sampleFormat="UInt16"' '' "$uint16_4x3"; } \
  | seed xisf_preview uint16-4x3
{ printf '\x01'
  xisf 'geometry="2:2:1" sampleFormat="Float32" compression="zlib+sh:16:4"' '' \
    '\x78\xda\x63\x60\x80\x82\x86\x03\x0d\x0c\x76\xf5\xf6\x00\x0c\x87\x02\xbd'
} | seed xisf_preview float32-zlib-shuffled
{ printf '\x10'
  xisf 'geometry="2:2:3" sampleFormat="UInt8" pixelStorage="Normal" compression="lz4:12"' '' \
    '\xc0\x00\x10\x20\x40\x50\x60\x80\x90\xa0\xff\x00\x00'
} | seed xisf_preview rgb-lz4
{ printf '\x02'
  xisf 'geometry="2:2:1" sampleFormat="UInt32" byteOrder="big" compression="zstd:16"' '' \
    '\x28\xb5\x2f\xfd\x20\x10\x81\x00\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x10\x00\x00\xff\xff\xff\xff'
} | seed xisf_preview uint32-zstd-big-endian

# --- Analysis file.
seed report_cache small <<'JSON'
{"analysis_schema": "kessalo-2026-05-22.2", "reports": [
 {"path": "/logs/NINA/Logs/20240115-210344-3.0.0.1234.5678-202401.log", "relpath": "NINA\\Logs\\a.log",
  "size": 5, "mtime": "2024-01-15 21:03:44", "entry_count": 3, "entries": [],
  "level_counts": {"INFO": 2, "ERROR": 1}, "category_counts": {"Kamera": 1},
  "successful_exposures": [{"path": "D:\\Astro\\M 42\\LIGHT_Ha_300s_0001.fits", "exposure": "300",
    "filter": "Ha", "content": "Image saved to D:\\Astro\\M 42\\LIGHT_Ha_300s_0001.fits"},
   {"path": "D:\\Astro\\DARK_0002.fits", "frame_type": ""}, 7]},
 {"relpath": "OldKessalo\\b.log", "_cache_key": "x", "size": "12"},
 "not a report", {"path": 12}]}
JSON
printf '{"reports": [{"path": "/a.log", "successful_exposures": {"path": "x"}}], "analysis_schema": null}' \
  | seed report_cache odd-types

# --- Settings file.
printf '{\n  "language": "en",\n  "root_dir": "/",\n  "out_dir": "/tmp/_MEI12/out",\n  "include_subfolders": false\n}\n' \
  | seed settings window
printf '{"language": "fr", "root_dir": "   ", "out_dir": 3, "include_subfolders": ""}' | seed settings odd-values
printf '["not", "a", "mapping"]' | seed settings list

# --- Texts.
printf 'Ã¤ Ã¶ Ã¼ ÃŸ JÃ¼rgen' | seed clean_text windows-1252
printf 'â€“ Ã\x81 Â\xa0 ok' | seed clean_text unassigned-byte
printf 'a\xc3\x28 \xe0\x80\xaf \xf0\x9f\x98 \xed\xa0\x80 ü' | seed clean_text ill-formed
printf '300.00s' | seed exposure_value unit
printf ' 2.5E1 ' | seed exposure_value exponent
printf '%s' '-0.0000001e-2' | seed exposure_value negative-small
printf '9.99999999999999999999999999995e999998 s' | seed exposure_value rounds-beyond-range
printf '120\nsec' | seed exposure_value two-lines
printf 'Ã¤5 .5eV' | seed exposure_value no-number
printf '%s' '-0X0.0000001e' | seed exposure_value hexadecimal-prefix
printf '\x00<a href="x">&amp; it'"'"'s</a>' | seed text_writers markup
printf '\x06tab\there\r\n\x01\x1f "q" \\ \x7f' | seed text_writers controls
printf '\x05bad \xff\xc3 Ã¤ \xf4\x90\x80\x80 end' | seed text_writers bad-utf8
