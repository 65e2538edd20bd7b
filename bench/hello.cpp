// The smallest C++ program built like hourplot: one line out.
#include <unistd.h>

int main() { return write(1, " hello\r\n", 8) == 8 ? 0 : 1; }
