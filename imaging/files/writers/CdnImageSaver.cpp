#include "imaging/files/writers/CdnImageSaver.h"

bool CdnImageSaver::Begin(int, int, int, const CdnString&) { return false; }

bool CdnImageSaver::WriteRows(const CdnImage*, int, const CdnRect*) { return false; }

bool CdnImageSaver::End() { return false; }
