#include "character/render/RigLog.h"

#include <cstdio>
#include <utility>

namespace kw::render {

namespace {

RigLogSink& sink() {
  static RigLogSink current;
  return current;
}

}  // namespace

void rigLog(const std::string& line) {
  if (sink()) {
    sink()(line);
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

RigLogSink setRigLogSink(RigLogSink next) { return std::exchange(sink(), std::move(next)); }

}  // namespace kw::render
