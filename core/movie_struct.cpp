/*
 * Builds a settings record whose two matrices start as identity.
 */
#include "core/movie_struct.h"

#include <utility>

MovieStruct::MovieStruct(std::string name) : fileName(std::move(name)) {
  SetIdentityMatrix(&trackMatrix);
  SetIdentityMatrix(&movieMatrix);
}
