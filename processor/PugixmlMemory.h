#pragma once

namespace orvex
{
// Makes Orvex's copy of pugixml take its memory straight from the system and give it back when
// a document is freed, so that reading a large document from outside leaves the heap (and the
// process's resident memory) where it was. Idempotent; call before parsing.
void usePugixmlPageMemory();
} // namespace orvex
