// Process entry of the game. Placeholder until the application spine lands:
// answers --help and --version.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--version") == 0) {
      printf("kivo %s\n", KIVO_VERSION_STRING);
      return 0;
    }
    if (strcmp(argv[i], "--help") == 0) {
      printf("usage: kivo [-changedir=DIR] [switches]\n");
      return 0;
    }
  }
  return 0;
}
