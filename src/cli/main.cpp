// korvane-cli: the headless tool over the core.
#include <cstdio>

int main(int argc, char* argv[]) {
    (void)argv;
    if (argc < 2) {
        std::fprintf(stderr, "usage: korvane-cli COMMAND [OPTIONS] PATH\n");
        return 2;
    }
    std::fprintf(stderr, "korvane-cli: no commands yet\n");
    return 2;
}
