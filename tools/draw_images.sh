#!/bin/sh
# Draws the program's pictures into ui/images with ImageMagick:
#   di_states.png      bitmap 130: 2 pictures 16x16, white is the mask colour
#                      0 open contact on light blue, 1 closed contact on green
#   channel_states.png bitmap 131: 4 pictures 16x16, pure green is the mask colour
#                      0 blank, 1 information, 2 warning, 3 error
#   app_16.png, app_32.png, app_48.png  the application icon (icon 128)
#   app_64.png, app_128.png, app_256.png the same for the desktop's icon theme
set -e
cd "$(dirname "$0")/../ui/images"

# Bitmap 130. Each picture: a coloured square, two terminals and the contact
# blade between them (raised = open, flat = closed).
convert -size 32x16 xc:white +antialias \
  -stroke '#1e4f80' -fill '#a8d8ff' -draw 'rectangle 0,1 15,14' \
  -stroke '#1d5e22' -fill '#3cc84a' -draw 'rectangle 16,1 31,14' \
  -stroke black -fill black \
  -draw 'rectangle 2,9 4,11' -draw 'rectangle 11,9 13,11' \
  -draw 'rectangle 18,9 20,11' -draw 'rectangle 27,9 29,11' \
  -strokewidth 2 -draw 'line 4,9 11,4' -draw 'line 20,9 27,9' \
  -define png:color-type=2 di_states.png

# Bitmap 131 on pure green.
convert -size 64x16 xc:'#00ff00' +antialias \
  -stroke '#1848a8' -fill '#2f6fe0' -draw 'circle 23.5,7.5 23.5,0.5' \
  -stroke none -fill white -draw 'rectangle 22,6 25,12' -draw 'rectangle 22,3 25,4' \
  -stroke '#8a6a00' -fill '#ffd21f' -draw 'polygon 39.5,0.5 47,14.5 32,14.5' \
  -stroke none -fill black -draw 'rectangle 39,4 40,10' -draw 'rectangle 39,12 40,13' \
  -stroke '#8a0000' -fill '#e01818' -draw 'circle 55.5,7.5 55.5,0.5' \
  -stroke white -strokewidth 2 -draw 'line 52.5,4.5 58.5,10.5' -draw 'line 58.5,4.5 52.5,10.5' \
  -define png:color-type=2 channel_states.png

# The application icon: a DIN-rail I/O module with its terminal rows and a
# lit status light, drawn for each size so that 16 px stays sharp.
convert -size 16x16 xc:none \
  -stroke '#2b3440' -fill '#dfe5ec' -draw 'rectangle 1,1 14,14' \
  -stroke none -fill '#1f6fd0' -draw 'rectangle 2,2 13,5' \
  -fill '#2b3440' -draw 'rectangle 3,11 4,13' -draw 'rectangle 6,11 7,13' -draw 'rectangle 9,11 10,13' -draw 'rectangle 12,11 12,13' \
  -fill '#18c020' -draw 'rectangle 3,7 5,8' \
  -fill '#ff9a00' -draw 'rectangle 8,7 10,8' \
  app_16.png
convert -size 32x32 xc:none \
  -stroke '#2b3440' -strokewidth 2 -fill '#dfe5ec' -draw 'roundrectangle 2,2 29,29 3,3' \
  -stroke none -fill '#1f6fd0' -draw 'rectangle 4,4 27,10' \
  -fill white -draw 'rectangle 7,6 20,8' \
  -fill '#2b3440' -draw 'rectangle 6,22 8,26' -draw 'rectangle 11,22 13,26' -draw 'rectangle 16,22 18,26' -draw 'rectangle 21,22 23,26' \
  -fill '#18c020' -draw 'circle 8,15.5 8,13.5' \
  -fill '#ff9a00' -draw 'circle 14,15.5 14,13.5' \
  -fill '#2b3440' -draw 'rectangle 19,14 25,17' \
  app_32.png
convert app_32.png -resize 48x48 app_48.png
# The large sizes of the desktop's icon theme: the 32 px drawing at 8 times
# its coordinates, then scaled down.
convert -size 256x256 xc:none \
  -stroke '#2b3440' -strokewidth 16 -fill '#dfe5ec' -draw 'roundrectangle 16,16 239,239 24,24' \
  -stroke none -fill '#1f6fd0' -draw 'rectangle 32,32 223,87' \
  -fill white -draw 'rectangle 56,48 167,71' \
  -fill '#2b3440' -draw 'rectangle 48,176 71,215' -draw 'rectangle 88,176 111,215' -draw 'rectangle 128,176 151,215' -draw 'rectangle 168,176 191,215' \
  -fill '#18c020' -draw 'circle 68,128 68,112' \
  -fill '#ff9a00' -draw 'circle 116,128 116,112' \
  -fill '#2b3440' -draw 'rectangle 152,112 207,143' \
  app_256.png
convert app_256.png -resize 128x128 app_128.png
convert app_256.png -resize 64x64 app_64.png

# Bitmap 163 (write into the module): a chip with a blue arrow pointing down
# into it. 32 x 32, transparent background.
/usr/bin/convert -size 32x32 xc:none \
  -stroke '#2b3440' -fill '#3a4656' -draw 'roundrectangle 6,17 25,29 2,2' \
  -stroke none -fill '#c9d1db' \
  -draw 'rectangle 8,29 9,31' -draw 'rectangle 12,29 13,31' -draw 'rectangle 16,29 17,31' -draw 'rectangle 20,29 21,31' \
  -fill '#18c020' -draw 'circle 21,21 21,19.5' \
  -stroke '#0d4a9a' -fill '#2f7fe6' -draw 'polygon 12,1 20,1 20,9 25,9 16,17 7,9 12,9' \
  write_163.png

# Bitmap 176 (synchronise with the PC): a clock face with two green arrows
# around it.
/usr/bin/convert -size 32x32 xc:none \
  -stroke '#1d5e22' -strokewidth 2 -fill none -draw 'arc 2,2 29,29 200,340' -draw 'arc 2,2 29,29 20,160' \
  -stroke none -fill '#1d9e2a' -draw 'polygon 27,10 31,16 23,15' -draw 'polygon 4,22 0,16 8,17' \
  -stroke '#2b3440' -strokewidth 1 -fill white -draw 'circle 16,16 16,7' \
  -stroke '#2b3440' -strokewidth 2 -draw 'line 16,16 16,10' -draw 'line 16,16 20,18' \
  sync_176.png

# Bitmap 197 (test stand): a measuring instrument with a dial and needle.
/usr/bin/convert -size 32x32 xc:none \
  -stroke '#2b3440' -fill '#dfe5ec' -draw 'roundrectangle 2,3 29,28 3,3' \
  -stroke '#2b3440' -fill white -draw 'rectangle 5,6 26,18' \
  -stroke '#e01818' -strokewidth 2 -draw 'line 16,17 22,9' \
  -stroke '#2b3440' -strokewidth 1 -draw 'line 7,13 9,14' -draw 'line 16,8 16,10' -draw 'line 24,13 22,14' \
  -stroke none -fill '#e01818' -draw 'circle 9,23 9,21' -fill '#2b3440' -draw 'circle 22,23 22,21' \
  stand_197.png
