// SPDX-License-Identifier: MIT
// What the document and the stream reader share about driving libxml2: one set-up per process,
// the parse options and the first error of a parse. Not part of the layer's interface.
#pragma once

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include "platform/xml/document.h"

namespace plat::xml::internal {

// Sets the parser up once per process, with a loader that refuses every external resource.
void initialise();

// No network, no CDATA nodes, no messages on stderr; entities stay references (their expansion
// bounded by the parser's limits), external DTDs and entities unloaded. With `utf8` the parse
// ignores the declared encoding.
int parseOptions(bool utf8);

// Records `error` in `result` when it is the first error of the parse (warnings are ignored).
void keepError(LoadResult& result, const xmlError* error);

} // namespace plat::xml::internal
