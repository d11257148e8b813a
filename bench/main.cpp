#include <cstdio>

int main() {
    std::printf("Test Wirelab 0.1.0 - Universal program for testing serial communication\n");
    return 0;
}
