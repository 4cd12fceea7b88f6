// generated, do not edit: documents/scene/generate_elements.py

// Every element class of the scene document.
#pragma once

#include "documents/scene/CdnmlValues.h"
#include "documents/scene/CdnmlSceneObjects.h"
#include "documents/scene/CdnmlShots.h"
#include "documents/scene/CdnmlLocators.h"
#include "documents/scene/CdnmlTransformComponents.h"
#include "documents/scene/CdnmlMeshComponents.h"
#include "documents/scene/CdnmlCameraInfos.h"
#include "documents/scene/CdnmlMarkers.h"
#include "documents/scene/CdnmlMosaics.h"
#include "documents/scene/CdnmlProjects.h"
