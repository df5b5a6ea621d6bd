/*
 * Sorts a weapon into a fighting range; the first matching test wins, so a sniper-mode weapon that
 * fires AllAtOne is Far, not Close.
 */
#include "game/bots/BrainWeapons.h"

#include "game/weapons/Weapons.h"

namespace game {

WeaponRange WeaponRangeFor(const WeaponData& weapon) {
    if (weapon.melee) return WeaponRange::Melee;
    if (weapon.hasSniperMode || weapon.bulletType == BulletType::BigBullet2) return WeaponRange::Far;
    if (weapon.shootType == ShootType::AllAtOne || weapon.bulletType == BulletType::FireBall) return WeaponRange::Close;
    return WeaponRange::Middle;
}

}  // namespace game
