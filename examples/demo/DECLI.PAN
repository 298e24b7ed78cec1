; The customer screen: labels (line type 0) and fields (line type 1) of
; screen 01. Columns: 1-2 screen, 3 line type, 4-5 row, 6-7 column; a
; label's text from 8, a field's file, field, width (two digits each) and
; type letter; every line ends with one character that is not read (|).
 0100101<?>Customers|
 0100202Customer file of the demo application|
 0100402Code:|
 0110418010106A|
 0100502Name:|
 0110518010230A|
 0100602City:|
 0110618010320A|
 0100702Credit limit:|
 01107180104102|
 0100802Customer since:|
 0110818010510D|
