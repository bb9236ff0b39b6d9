#pragma once

#include <QString>

namespace platform {

class Sheet;

// Builds a sheet from a small text description, one command a line ("#"
// starts a comment; texts in double quotes, "" for a quote inside):
//
//   text A1 "Total revenues"      a text, kept as text
//   value C3 100                  a value, taken like typed input
//   formula D4 =ABS(D5-D3)        a formula (the rest of the line)
//   format B3:Q11 "Standard"      number format
//   font RANGE [name "Arial"] [size 8] [bold|plain] [italic|upright] [color C]
//   fill RANGE C                  background colour
//   align RANGE [left|center|right|general] [top|middle|bottom]
//   lines RANGE [left] [top] [right] [bottom] [frame] [noleft] [notop] ...
//   merge RANGE
//   lock RANGE on|off
//   width COLUMNS PIXELS          columns as "a", "b:i" or "b,d,f"
//   height ROWS PIXELS            rows as "8", "1:11" or "3,5"
//   defaultwidth PIXELS, defaultheight PIXELS
//   view RANGE, headings on|off, hscroll on|off, vscroll on|off,
//   gridlines on|off, freeze ROWS COLUMNS, calc auto|manual,
//   protect on|off, visible on|off, select RANGE
//   copy SOURCE DEST...           contents (formulas moved), look and merges
//
// Colours are "#RRGGBB" or one of black, white, blue, teal, silver, red.
// Throws Failure naming the line for anything it cannot read.
void applySheetScript(Sheet& sheet, const QString& script);

} // namespace platform
