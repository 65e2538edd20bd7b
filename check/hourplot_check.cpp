// hourplot-check: tells what a run of hourplot would find on this board.
#include "check/check_board.h"

int main(int argc, char** argv) { return CheckBoard(argc, argv); }
