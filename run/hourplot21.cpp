// hourplot 2.1: the plain bulletin's bars in code-page-437 blocks.
#include "run/run_chart.h"

int main(int argc, char** argv) {
  static const Deliverable HourPlot21{{" hourplot version 2.1 by Vandrel  7/2/89 ", {}}, 1, BlockGlyphs};
  return RunProgram(HourPlot21, argc, argv);
}
