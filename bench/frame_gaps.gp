# SPDX-License-Identifier: MIT
# The distribution of gaps between the real binary's frames while idle, from make bench.
# gnuplot -e "data='GAPS'; output='PNG'" frame_gaps.gp
set terminal png size 640,360 font ",10"
set output output
set title "teapot-stencil, idle: gaps between consecutive frames (real swaps)"
set xlabel "gap between frames (ms)"
set ylabel "frames"
set style fill solid 0.8 border -1
set boxwidth 0.09
set xrange [20:46]
set xtics 2
set grid ytics
set arrow from 33, graph 0 to 33, graph 1 nohead dashtype 2 lc rgb "#aa0000"
set label "33 ms timer" at 33.15, graph 0.92 tc rgb "#aa0000"
bin(x) = 0.1 * floor(x / 0.1 + 0.5)
plot data using (bin($1)):(1.0) smooth frequency with boxes lc rgb "#c8a020" notitle
