// Corvane's entry point. The main window arrives with the window layer; until then the program
// only reports that it was built.
#include <cstdio>

int main() {
    std::puts("Corvane: the engine is built; the main window does not exist yet.");
    return 0;
}
