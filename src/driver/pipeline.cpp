#include "driver/pipeline.h"

#include "support/text_file.h"

namespace tarnik::driver {

lexer::TokenList lexFile(const std::string& path) {
  std::string text = support::readTextFile(path);
  return eitherToExc(lexer::lexInclude(path, std::move(text)));
}

}  // namespace tarnik::driver
