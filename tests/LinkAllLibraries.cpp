// Linked with every object file of every library of the tree: that it links is
// the check (no symbol is defined twice). Running it shows that the static
// initialisation of every library goes through in one program.
#include <cstdio>

int main() {
  std::printf("%d libraries linked into one program\n", DN_LIBRARY_COUNT);
  return 0;
}
