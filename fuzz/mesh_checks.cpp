/*
 * Checks a parsed mesh's invariants for the fuzzer, then builds and releases each kind of
 * collision shape from it. The first call starts the physics framework once and installs the mesh
 * collision builder and release hooks; later calls reuse that setup through the static
 * initializer. Each failed check goes to Require with its message.
 */
#include "fuzz/mesh_checks.h"

#include <cmath>

#include "engine/mesh/qnmesh.h"
#include "engine/physics/qncollgeom.h"
#include "engine/physics/qnphysworld.h"
#include "fuzz/fuzz_support.h"

namespace fuzz {

void CheckMeshAndBuildCollision(QNMESH& mesh)
{
    static const bool ready = [] {
        QNPHYSWORLD::InitFramework(64, 64);
        QNMESH::CollisionBuilder = [](QNMESH& m, std::uint32_t kind, std::uint32_t option,
                                      const char* name) -> QNMESHCOLLISION* {
            return BuildMeshCollision(m, kind, option, name);
        };
        QNMESH::CollisionRelease = [](QNMESHCOLLISION* shape) { ReleaseMeshCollision(shape); };
        return QNPHYSWORLD::Framework() != nullptr;
    }();
    Require(ready, "the collision framework starts");

    const std::uint32_t vertices = mesh.VertexCount(), indices = mesh.IndexCount();
    const QNVERTEXARRAY v = mesh.Buffers.Vertices();
    for (std::uint32_t i = 0; i < vertices; ++i) {
        const QNVEC3 p = v.GetPosition(i);
        for (int k = 0; k < 3; ++k)
            Require(p[k] >= mesh.Box.min[k] && p[k] <= mesh.Box.max[k], "the box holds every vertex");
    }
    for (std::uint32_t i = 0; i < indices; ++i)
        Require(mesh.Buffers.Indices()[i] < vertices, "every index names a vertex");
    const float radius = (mesh.Box.max - mesh.Box.min).Length() * 0.5f;
    // This is exact float equality, so the mesh must derive its radius by the same computation,
    // half the length of max minus min.
    Require(mesh.Radius == radius, "the radius is half the box's diagonal");

    const std::uint32_t triangles = MeshTriangleCount(mesh.Buffers.PrimitiveType, indices);
    // A fourth kind is drawn from the input sizes, in 1..5. For example, 7 vertices and 9 indices
    // give 1 + 16 % 5 = 2.
    const std::uint32_t primitive = 1 + (vertices + indices) % 5;
    const std::uint32_t kinds[] = {QNCOLLGEOM::CONVEX, QNCOLLGEOM::TRIANGLE_LIST, QNCOLLGEOM::TRIANGLE_MESH, primitive};
    for (std::uint32_t kind : kinds) {
        mesh.CreateCollision(kind, 8, "fuzz");
        const QNCOLLGEOM* shape = mesh.Collision;
        Require(shape != nullptr, "every kind gives a shape");
        Require(shape->VertexCount <= vertices, "no shape has more vertices than the mesh");
        if (kind == QNCOLLGEOM::TRIANGLE_LIST || kind == QNCOLLGEOM::TRIANGLE_MESH)
            Require(shape->TriangleCount <= triangles, "no shape has more triangles than the mesh");
        // The shape is released on each pass, so every kind is built on a mesh with no shape
        // attached.
        mesh.ReleaseCollision();
    }
}

}  // namespace fuzz
