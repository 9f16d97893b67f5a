// Process entry. Until the headless runner exists this only reports the version.
#include <cstdio>
#include <cstring>

int main(int argc, char **argv) {
    for (int i = 1; i < argc; i++) {
        if (!std::strcmp(argv[i], "--version")) {
            std::printf("Project Corvane (2) 1.0\n");
            return 0;
        }
    }
    std::fprintf(stderr, "the runner is not built yet\n");
    return 1;
}
