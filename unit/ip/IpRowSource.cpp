#include "IpRowSource.h"

const SIpRowSource& NetworkRowSource() {
  static const SIpRowSource source;
  return source;
}
