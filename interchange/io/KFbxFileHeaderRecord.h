#pragma once
// The file header facts passed between the exporter or importer and their
// writer or reader. Only the default camera resolution exists so far; the FBX
// field file adds its header fields here.

#include "interchange/base/strings/KString.h"

// A file's default camera resolution.
struct KFbxCameraResolution {
    bool valid = false;
    KString cameraName;
    KString resolutionMode;
    double width = 0.0;
    double height = 0.0;

    void Reset() { *this = KFbxCameraResolution(); }
    // False (outputs untouched) while not valid; else copies the four values.
    bool CopyTo(KString& name, KString& mode, double& outWidth, double& outHeight) const
    {
        if (!valid)
            return false;
        name = cameraName;
        mode = resolutionMode;
        outWidth = width;
        outHeight = height;
        return true;
    }
};

struct KFbxFileHeaderRecord {
    KFbxCameraResolution cameraResolution;

    void Reset() { cameraResolution.Reset(); }
};
