#pragma once
// Plugs the geometry classes (layer container, geometry base, geometry, mesh,
// line, NURBS curve and surface, boundary, trimmed surface, skin and cluster,
// shape, blend shape and channel, patch, nurb, subdivision, procedural
// geometry, weighted map, container and object metadata) into the kit
// manager's class registry. Linking any geometry class does it before main
// (KFbxLayerContainer.cpp); a program that builds managers during static
// initialisation calls KFbxGeometryInitialize first.

void KFbxGeometryInitialize();
