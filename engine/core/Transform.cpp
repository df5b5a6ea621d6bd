/*
 * Keeps an object's place in the hierarchy and converts between local and world space. The local
 * position, rotation and scale are the stored truth; the world values are a cache that setters
 * invalidate through MarkDirty and getters rebuild through UpdateWorld. World-space setters
 * convert their argument into the parent's space and store it as a local value. Reparenting edits
 * parent_ and the parent's children_ together, since both the dirty walk and the rebuild rely on
 * those links agreeing.
 */
#include "engine/core/Transform.h"

#include <algorithm>

#include "engine/core/Context.h"

namespace engine {

namespace {
// A zero scale flattens an axis and cannot be undone, so the result is 0 rather than infinity or
// NaN.
float SafeDivide(float v, float s) { return s != 0.0f ? v / s : 0.0f; }
Vector3 DivideScale(Vector3 v, Vector3 s) { return {SafeDivide(v.x, s.x), SafeDivide(v.y, s.y), SafeDivide(v.z, s.z)}; }
}  // namespace

void Transform::MarkDirty() {
    hasChanged = true;
    // This shortcut relies on UpdateWorld cleaning ancestors first, so a clean transform never
    // sits below a dirty one. hasChanged is set beforehand, so it is raised even when the walk
    // ends here.
    if (worldDirty_) return;  // a dirty transform's children are dirty already
    worldDirty_ = true;
    for (Transform* child : children_) child->MarkDirty();
}

void Transform::UpdateWorld() const {
    if (!worldDirty_) return;
    if (parent_) {
        // The parent must be current before its cached values are read; the recursion climbs until
        // it meets a clean ancestor or the root.
        parent_->UpdateWorld();
        worldRotation_ = parent_->worldRotation_ * localRotation_;
        worldScale_ = Vector3::Scale(parent_->worldScale_, localScale_);
        // The offset is scaled and rotated by the parent, not by this transform. With an unrotated
        // parent at x 10 and scale 2, a local x of 1 lands at 12.
        worldPosition_ = parent_->worldPosition_ + parent_->worldRotation_ * Vector3::Scale(parent_->worldScale_, localPosition_);
    } else {
        worldRotation_ = localRotation_;
        worldScale_ = localScale_;
        worldPosition_ = localPosition_;
    }
    worldDirty_ = false;
}

void Transform::SetLocalPosition(Vector3 p) { localPosition_ = p; MarkDirty(); }
// Normalizing keeps rounding from building up over repeated rotations, and the inverse conversions
// expect unit rotations.
void Transform::SetLocalRotation(Quaternion q) { localRotation_ = Quaternion::Normalize(q); MarkDirty(); }
void Transform::SetLocalScale(Vector3 s) { localScale_ = s; MarkDirty(); }

Vector3 Transform::position() const { UpdateWorld(); return worldPosition_; }
Quaternion Transform::rotation() const { UpdateWorld(); return worldRotation_; }
Vector3 Transform::lossyScale() const { UpdateWorld(); return worldScale_; }

void Transform::SetPosition(Vector3 p) {
    SetLocalPosition(parent_ ? parent_->InverseTransformPoint(p) : p);
}

void Transform::SetRotation(Quaternion q) {
    // World rotation is parent times local, so the parent's inverse goes on the left to recover
    // the local part.
    SetLocalRotation(parent_ ? Quaternion::Inverse(parent_->rotation()) * q : q);
}

void Transform::SetPositionAndRotation(Vector3 p, Quaternion q) {
    SetPosition(p);
    SetRotation(q);
}

// Multiplies the full chain of matrices instead of using the cache. Under a rotated child of an
// unevenly scaled parent the product can contain shear, which the separate world rotation and
// scale cannot hold, so it may differ from TransformPoint.
Matrix4x4 Transform::localToWorldMatrix() const {
    Matrix4x4 local = Matrix4x4::TRS(localPosition_, localRotation_, localScale_);
    return parent_ ? parent_->localToWorldMatrix() * local : local;
}

Vector3 Transform::TransformPoint(Vector3 p) const {
    UpdateWorld();
    return worldPosition_ + worldRotation_ * Vector3::Scale(worldScale_, p);
}

Vector3 Transform::TransformVector(Vector3 v) const {
    UpdateWorld();
    return worldRotation_ * Vector3::Scale(worldScale_, v);
}

Vector3 Transform::InverseTransformPoint(Vector3 p) const {
    UpdateWorld();
    // Undoes TransformPoint in reverse order: offset, then rotation, then scale.
    return DivideScale(Quaternion::Inverse(worldRotation_) * (p - worldPosition_), worldScale_);
}

Vector3 Transform::InverseTransformVector(Vector3 v) const {
    UpdateWorld();
    return DivideScale(Quaternion::Inverse(worldRotation_) * v, worldScale_);
}

void Transform::Translate(Vector3 delta, Space relativeTo) {
    SetPosition(position() + (relativeTo == Space::Self ? TransformDirection(delta) : delta));
}

void Transform::Rotate(Vector3 eulers, Space relativeTo) {
    Quaternion q = Quaternion::Euler(eulers);
    // Multiplying on the right turns about the object's own axes; the world case multiplies on the
    // left to turn about fixed axes.
    if (relativeTo == Space::Self) SetLocalRotation(localRotation_ * q);
    else SetRotation(q * rotation());
}

void Transform::Rotate(Vector3 axis, float angle, Space relativeTo) {
    Vector3 worldAxis = relativeTo == Space::Self ? TransformDirection(axis) : axis;
    SetRotation(Quaternion::AngleAxis(angle, worldAxis) * rotation());
}

void Transform::RotateAround(Vector3 point, Vector3 axis, float angle) {
    Quaternion q = Quaternion::AngleAxis(angle, axis);
    // Swings the offset from the pivot, then the next line turns the object by the same amount, so
    // it keeps the same side towards the pivot.
    SetPosition(point + q * (position() - point));
    SetRotation(q * rotation());
}

void Transform::LookAt(Vector3 worldPosition, Vector3 worldUp) {
    Vector3 dir = worldPosition - position();
    // A target within about a millionth of a unit gives no usable direction, so the rotation is
    // left alone.
    if (dir.sqrMagnitude() < 1e-12f) return;
    SetRotation(Quaternion::LookRotation(dir, worldUp));
}

// A transform counts as a child of itself, which lets SetParent refuse both self-parenting and
// cycles with one test.
bool Transform::IsChildOf(const Transform& other) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == &other) return true;
    return false;
}

// Only cuts the links; the caller must still refresh the pose and the dirty state.
void Transform::Unlink() {
    if (!parent_) return;
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    parent_ = nullptr;
}

void Transform::SetParent(Transform* parent, bool keepWorldPose) {
    if (parent == parent_) return;
    if (parent && parent->IsChildOf(*this)) {
        context().log().Warn("SetParent refused: {} cannot become a child of its own descendant {}", name(), parent->name());
        return;
    }
    // The world pose is read before the links change, because afterwards it would be computed
    // against the new parent.
    const Vector3 worldPos = position();
    const Quaternion worldRot = rotation();
    const Vector3 worldScale = lossyScale();
    Unlink();
    parent_ = parent;
    if (parent_) parent_->children_.push_back(this);
    // When this is false the local values stay as they are, so the object generally moves in the
    // world to fit its new parent.
    if (keepWorldPose) {
        if (parent_) {
            localPosition_ = parent_->InverseTransformPoint(worldPos);
            localRotation_ = Quaternion::Normalize(Quaternion::Inverse(parent_->rotation()) * worldRot);
            localScale_ = DivideScale(worldScale, parent_->lossyScale());
        } else {
            localPosition_ = worldPos;
            localRotation_ = worldRot;
            localScale_ = worldScale;
        }
    }
    worldDirty_ = false;  // force the walk below to reach every descendant
    MarkDirty();
    context().RefreshActive(gameObject());
}

Transform& Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return *t;
}

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    return children_[static_cast<size_t>(index)];
}

// Follows a slash-separated path one level at a time, so "a/b" means child a, then its child b.
// The first sibling with a matching name wins, with no backtracking if a later part is missing. An
// empty path returns null rather than this transform.
Transform* Transform::Find(std::string_view path) const {
    const Transform* current = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const Transform* next = nullptr;
        for (Transform* c : current->children_)
            if (c->name() == part) { next = c; break; }
        if (!next) return nullptr;
        current = next;
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return const_cast<Transform*>(current == this ? nullptr : current);
}

int Transform::GetSiblingIndex() const {
    if (!parent_) return 0;
    auto& s = parent_->children_;
    return static_cast<int>(std::find(s.begin(), s.end(), this) - s.begin());
}

void Transform::SetSiblingIndex(int index) {
    if (!parent_) return;
    auto& s = parent_->children_;
    s.erase(std::remove(s.begin(), s.end(), this), s.end());
    // Clamped after removal, so the index counts positions among the others. Moving A to 2 in A,
    // B, C leaves B, C and then inserts at the end, giving B, C, A.
    index = std::clamp(index, 0, static_cast<int>(s.size()));
    s.insert(s.begin() + index, this);
}

void Transform::SetAsLastSibling() {
    if (parent_) SetSiblingIndex(static_cast<int>(parent_->children_.size()));
}

void Transform::DetachChildren() {
    // SetParent removes entries from children_, so the loop has to walk a copy.
    auto kids = children_;
    for (Transform* c : kids) c->SetParent(nullptr, true);
}

}  // namespace engine
