#!/usr/bin/env bash
# Writes preview pictures of the rendered skin into <build>/screenshots, for a
# designer to look at: every picture on one contact sheet (the small glyphs
# also four times enlarged), and mock-ups of the pages and the message box
# put together from the pictures at their places in the window.
#   resources/skin/preview.sh [build folder]    (default: build)
# Needs ImageMagick (convert, montage) and the pictures of target mss_skin_art.
set -euo pipefail

build=${1:-build}
skin=$build/skin
out=$build/screenshots
if [ ! -f "$skin/190.png" ]; then
  echo "preview: no rendered pictures in $skin (build target mss_skin_art first)" >&2
  exit 1
fi
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

big=(132 133 182 183 184 190 185 187 188 138 139)
small=(140 142 143 144 146 147 148 149 150 151 178 179 180 157 158 159 160 165 166 167 168 169 170 171 174 176 177 175)

sheet() {  # sheet <output> <scale percent> <cell size> <columns> <ids...>: pictures in cells of one size
  local output=$1 scale=$2 cell=$3 columns=$4
  shift 4
  local args=()
  for id in "$@"; do
    convert "$skin/$id.png" -filter point -resize "$scale%" -background '#8A8D99' -gravity center \
      -extent "$cell" "$tmp/$id.png"
    args+=(-label "$id" "$tmp/$id.png")
  done
  montage "${args[@]}" -tile "${columns}x" -geometry +10+10 -background '#8A8D99' -fill white \
    -font /usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf -pointsize 13 "$output"
}
sheet "$tmp/big.png" 100 622x405 4 "${big[@]}" 107
sheet "$tmp/small.png" 400 400x128 6 "${small[@]}"
convert "$tmp/big.png" "$tmp/small.png" -background '#8A8D99' -gravity center -append "$out/skin-sheet.png"

# Start page: white, the icon picture at the icon position, the footer band,
# the title image, the close and minimize glyphs and the main button's face.
convert -size 622x405 xc:white \
  "$skin/190.png" -geometry +156+24 -composite \
  -fill '#F7FBFD' -draw 'rectangle 0,338 621,404' \
  "$skin/187.png" -geometry +0+0 -composite \
  "$skin/144.png" -geometry +580+0 -composite \
  "$skin/140.png" -geometry +600+0 -composite \
  -fill '#E9E9FF' -stroke '#4747A7' -strokewidth 2 -draw 'rectangle 192,355 430,393' \
  "$skin/165.png" -geometry +595+368 -composite \
  "$out/mock-start.png"

# Start page with the options open: the panel below the fold with its check
# boxes, the install folder box and the browse button.
font=/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf
convert "$out/mock-start.png" -gravity northwest -background '#FCFEFF' -extent 622x580 +gravity \
  "$skin/167.png" -geometry +595+368 -composite \
  -font "$font" -pointsize 14 -fill '#A3C0CE' -annotate +545+377 'Custom' \
  "$skin/159.png" -geometry +44+428 -composite \
  -fill '#777777' -annotate +64+439 'I accept the' -fill '#198CE5' -annotate +143+439 'License Agreement' \
  -fill white -stroke '#A0A7B8' -draw 'rectangle 44,460 548,485' -stroke none \
  -fill '#333333' -annotate +49+477 '/opt/Mirvak Serac Studio' \
  "$skin/171.png" -geometry +549+460 -composite \
  "$skin/159.png" -geometry +44+504 -composite -fill '#777777' -annotate +64+515 'Create a desktop shortcut' \
  "$skin/157.png" -geometry +44+539 -composite -annotate +64+550 'Join the experience programme' \
  "$out/mock-options.png"

# Finish page: the dark background, the footer band over it, the dark glyphs.
convert "$skin/185.png" \
  -fill '#F7FBFD' -draw 'rectangle 0,338 621,404' \
  "$skin/149.png" -geometry +580+0 -composite \
  "$skin/148.png" -geometry +600+0 -composite \
  "$out/mock-finish.png"

# Installed frame: the mascot on its violet, 50 pixels right of the icon place.
convert -size 622x405 xc:'#42237E' "$skin/133.png" -geometry +206+24 -composite "$out/mock-installed.png"

# Installing, half way: the icon keyed on white over a light grey, and a
# circle of the finish background growing from the bottom centre.
convert "$skin/185.png" \( -size 622x405 xc:black -fill white -draw 'circle 311,355 311,150' \) \
  -alpha off -compose copy_opacity -composite "$tmp/reveal.png"
convert -size 622x405 xc:'#F4F4F4' \( "$skin/132.png" -transparent white \) -geometry +156+24 -composite \
  "$tmp/reveal.png" -compose over -composite "$out/mock-installing.png"

# Retry page: the faded icon and the footer band.
convert -size 622x405 xc:white "$skin/182.png" -geometry +156+24 -composite \
  -fill '#F7FBFD' -draw 'rectangle 0,338 621,404' \
  "$skin/187.png" -geometry +0+0 -composite \
  "$skin/140.png" -geometry +600+0 -composite "$out/mock-retry.png"

# The download ring half way: the left half of the full ring over the empty one.
convert "$skin/190.png" \( "$skin/183.png" -crop 156x311+0+0 +repage \) -geometry +0+0 -composite "$tmp/ring50.png"
convert -size 622x405 xc:white "$tmp/ring50.png" -geometry +156+24 -composite \
  -fill '#F7FBFD' -draw 'rectangle 0,338 621,404' "$out/mock-ring-50.png"

# Message box: title band, footer, warning icon, close glyph, button face.
convert -size 420x210 xc:white \
  -fill '#4A47B5' -draw 'rectangle 0,0 419,35' \
  -fill '#F7FBFD' -draw 'rectangle 0,156 419,209' \
  "$skin/179.png" -geometry +401+0 -composite \
  "$skin/175.png" -geometry +32+90 -composite \
  "$skin/176.png" -geometry +160+167 -composite \
  "$out/mock-messagebox.png"

echo "preview: wrote $out/skin-sheet.png and the mock-*.png pages"
