// Writes the sample group file shipped as examples/plorn.dat:
//   make_sample_group examples/plorn.dat
#include <cstdio>
#include <string>

#include "support/files.h"
#include "support/group_builder.h"

int main(int argc, char** argv) {
  // Exactly one argument, the output path, is accepted. Anything else prints the usage line and
  // exits with status 2.
  if (argc != 2) {
    std::printf("usage: make_sample_group OUTPUT\n");
    return 2;
  }
  std::string picture;  // a small 16x16 grey ramp
  // Bytes 0 through 255 in order, 256 in all, one per pixel of the 16x16 picture.
  for (int i = 0; i < 256; ++i) picture += static_cast<char>(i);
  const std::string level =
      "# vestrome level 1\n"
      "########\n"
      "#..@...#\n"
      "#...$..#\n"
      "########\n";
  const std::string readme = "This sample group file holds four members.\n";
  // The explicit length 11 keeps the embedded NUL and the three bytes after it, where a plain
  // C-string constructor would stop.
  const std::string scores = std::string("HUEBOKS\0\x01\x02\x03", 11);
  tavornik::testing::writeFile(argv[1], tavornik::testing::buildGroupFile({
                                            {"readme.txt", readme},
                                            {"glyfs000.pic", picture},
                                            {"vestrome.lvl", level},
                                            {"hueboks.dat", scores},
                                        }));
  return 0;
}
