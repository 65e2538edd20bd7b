// hourplot 2.2: the plain bulletin in pure ASCII.
#include "run/run_chart.h"

int main(int argc, char** argv) {
  static const Deliverable HourPlot{
      {" hourplot version 2.2 by Vandrel  7/2/89 ", "     note: this is the \"pure ascii\" version "}, 2, AsciiGlyphs};
  return RunProgram(HourPlot, argc, argv);
}
